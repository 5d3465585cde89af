#pragma once

// Checks of the on-air window's arrangement: the rows a playlist view shows
// and what keeps the carts of a wall from showing whole.

#include <QFontMetrics>
#include <QScrollArea>

#include <string>
#include <vector>

#include "playout/cart_player_control.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/cart_player_form.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/playback_tree_view.h"
#include "support/widget_check.h"

namespace korvandi::test {

// The rows of the view shown from top to bottom, not cut by its edge.
inline int WholeRows(TPlaybackTreeView& iView) {
    int rows = 0;
    const QRect area = iView.viewport()->rect();
    for (int r = 0; r < iView.model()->rowCount(); ++r) {
        const QRect row = iView.visualRect(iView.model()->index(r, 0));
        if (row.isValid() && row.top() >= area.top() && row.bottom() <= area.bottom()) ++rows;
    }
    return rows;
}

// The room a player button keeps each side of its glyph: its frame and a pixel of air.
inline constexpr int kButtonGlyphRoom = 2;

// A cart outside the wall's grid, a part of it clipped or overlapping, its
// number cut at the top (the status box draws it on a baseline 4 pixels
// above its bottom), its title line or button row gone, a button narrower
// than its glyph with that room or reaching outside the cart. Carts the grid
// scrolls out of view count as whole.
inline std::vector<std::string> CartFaults(TCartWallForm& iWall) {
    std::vector<std::string> faults;
    QWidget* grid = iWall.GridScroll()->widget();
    for (TCartPlayerForm* cart : iWall.Carts()) {
        const std::string name = cart->objectName().toStdString() + ": ";
        if (!grid->rect().contains(QRect(cart->mapTo(grid, QPoint(0, 0)), cart->size())))
            faults.push_back(name + "outside the grid");
        for (const std::string& problem : LayoutProblems(*cart))
            faults.push_back(name + problem);
        const QFontMetrics number(ToQFont(cart->GetFont(pfcName, psEmpty)));
        const QString caption = QString::number(cart->Cart()->GetIndex() + 1);
        if (cart->StatusBox()->height() - 4 < number.tightBoundingRect(caption).height())
            faults.push_back(name + "number cut, status box " + std::to_string(cart->StatusBox()->height()));
        QLabel* title = cart->TitleLine();
        if (!title->isVisibleTo(cart) || title->height() < title->fontMetrics().height())
            faults.push_back(name + "no whole title line");
        if (!cart->ButtonRow()->isVisibleTo(cart)) faults.push_back(name + "no buttons");
        for (auto* button : cart->ButtonRow()->findChildren<TALGraphicButton*>()) {
            if (!button->isVisibleTo(cart)) continue;
            const std::string what = name + button->objectName().toStdString();
            const std::vector<QImage>* glyphs = button->GetGlyphs();
            const int index = button->GetImageIndex();
            if (!glyphs || index < 0 || index >= static_cast<int>(glyphs->size())) {
                faults.push_back(what + " has no glyph");
                continue;
            }
            const QSize glyph = (*glyphs)[index].size();
            if (button->width() < glyph.width() + 2 * kButtonGlyphRoom ||
                button->height() < glyph.height() + 2)
                faults.push_back(what + " is " + std::to_string(button->width()) + " x " +
                                 std::to_string(button->height()) + ", its glyph " +
                                 std::to_string(glyph.width()) + " x " + std::to_string(glyph.height()));
            if (!cart->rect().contains(QRect(button->mapTo(cart, QPoint(0, 0)), button->size())))
                faults.push_back(what + " reaches outside the cart");
        }
    }
    return faults;
}

} // namespace korvandi::test
