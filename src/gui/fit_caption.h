#pragma once

class QPushButton;

namespace korvandi {

// Makes the button wide enough for its whole caption with the style's
// margins and frame (a push button's own size hint can fall a few pixels
// short).
void FitCaption(QPushButton& iButton);

} // namespace korvandi
