#pragma once

// Acting on a modal dialog that the code under test opens and runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "gui/form_base.h"

namespace korvandi::test {

// Call before the work that opens a modal configuration dialog: iAnswer acts
// on that dialog as soon as its loop runs.
template <class TAnswer> void AnswerModal(TAnswer iAnswer) {
    QTimer::singleShot(0, [iAnswer] {
        auto* dialog = qobject_cast<TBaseConfigForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        iAnswer(*dialog);
    });
}

} // namespace korvandi::test
