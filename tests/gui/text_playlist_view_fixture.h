#pragma once

// A bench for the text playlist views: an instance with a configuration
// store, region names, the system's item kinds and filters and a cueable
// file item of the tests' own, the clock under the test's control, a model
// tester that turns the model's complaints into failures, and the system
// clipboard emptied before and after.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "core/base/date_time_format.h"
#include "gui/drag_data.h"
#include "gui/text_playlist_view.h"
#include "platform/clock.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/playlist_item_classes.h"
#include "playlist/playlist.h"
#include "support/gui_idle.h"
#include "support/services_instance.h"
#include "support/stub_file_item.h"

namespace korvandi::test {

class TViewFileItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
inline const TClassInfo TViewFileItem::ClassInfo =
    PlaylistItemClassInfo<TViewFileItem>("TViewFileItem", "ViewFile", "File");

// 2026-12-12 at the given time of day.
inline TDateTime Day(int iHour, int iMinute = 0, int iSecond = 0) {
    return 46368.0 + (iHour * 3600 + iMinute * 60 + iSecond) / 86400.0;
}
inline TDateTime TimeOfDay(int iHour, int iMinute = 0, int iSecond = 0) {
    return (iHour * 3600 + iMinute * 60 + iSecond) / 86400.0;
}

inline std::vector<std::string>* gViewWarnings = nullptr;
inline void CollectViewWarnings(QtMsgType iType, const QMessageLogContext&, const QString& iText) {
    // The offscreen platform's notes on window features it lacks say nothing about the views.
    if (iText.startsWith(QLatin1String("This plugin does not support"))) return;
    if (gViewWarnings && iType != QtDebugMsg && iType != QtInfoMsg)
        gViewWarnings->push_back(iText.toStdString());
}

class TextPlaylistViewFixture : public testing::Test {
protected:
    TextPlaylistViewFixture() {
        SetClock(&fClock);
        fClock.SetNow(Day(9));
        IFactory& factory = *fInstance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        RegisterPlaylistFilters(factory);
        factory.RegisterClass(IPlaylistItem::IID, TViewFileItem::ClassInfo.GetFactoryClass(), 0);
        fInstance->Regions().Add("North");
        fInstance->Regions().Add("South");
        gViewWarnings = &fWarnings;
        fPreviousHandler = qInstallMessageHandler(CollectViewWarnings);
        QGuiApplication::clipboard()->clear();
    }
    ~TextPlaylistViewFixture() override {
        fTesters.clear();
        fViews.clear();
        fList.Reset();
        QGuiApplication::clipboard()->clear();
        RunGuiUntilIdle();
        qInstallMessageHandler(fPreviousHandler);
        gViewWarnings = nullptr;
        EXPECT_EQ(fWarnings, std::vector<std::string>{});
        fInstance->Finalize();
        RunGuiUntilIdle();
        SetClock(nullptr);
    }

    TRef<IPlaylistItem> File(const std::string& iTitle, TTimeValue iDuration, const std::string& iArtist = {},
                             TTiming iTiming = timNormal, TDateTime iFixTime = 0) {
        auto item = CreateObject<TViewFileItem>(TRef<IInstanceData>(fInstance));
        item->SetTitle(iTitle);
        item->SetDuration(iDuration);
        item->SetTiming(iTiming);
        item->SetFixTime(iFixTime);
        if (!iArtist.empty()) item->GetArtists()->Add(iArtist);
        return item;
    }
    TRef<IPlaylist> NewList() { return fInstance->GetFactory()->CreatePlaylist(); }
    static void Add(const TRef<IPlaylist>& iList, const TRef<IPlaylistItem>& iItem) {
        iList->Add(TRef<IInterface>(iItem.Get()));
    }

    // A view (kept by the fixture) with iOptions, showing iList.
    template <class TView = TTextPlaylistTreeView>
    TView& ShowView(const TRef<IPlaylist>& iList, TTextPlaylistViewOptions iOptions) {
        auto view = std::make_unique<TView>(nullptr, TRef<IInstanceData>(fInstance));
        fTesters.push_back(std::make_unique<QAbstractItemModelTester>(
            &view->Model(), QAbstractItemModelTester::FailureReportingMode::Warning));
        view->SetOptions(iOptions);
        view->SetList(iList);
        view->resize(640, 360);
        TView& result = *view;
        fViews.push_back(std::move(view));
        RunGuiUntilIdle();
        return result;
    }

    // Each row of a parent as "kind:title|time|duration" (number and artist
    // left out); rows of an expanded tree follow their parent, indented.
    static std::vector<std::string> Rows(TTextPlaylistTreeView& iView, TListTreeNode* iParent = nullptr,
                                         const std::string& iIndent = {}) {
        std::vector<std::string> rows;
        if (!iParent) iParent = iView.Model().Root();
        for (const auto& child : iParent->Children) {
            rows.push_back(iIndent + std::to_string(child->Kind) + ":" +
                           iView.GetNodeText(child.get(), tpcTitle).toStdString() + "|" +
                           iView.GetNodeText(child.get(), tpcTime).toStdString() + "|" +
                           iView.GetNodeText(child.get(), tpcDuration).toStdString());
            auto inner = Rows(iView, child.get(), iIndent + "  ");
            rows.insert(rows.end(), inner.begin(), inner.end());
        }
        return rows;
    }
    static std::string Clock(TDateTime iTime) { return FormatDateTime("tt", iTime); }
    // Selects the top-level rows; the focus goes to the last.
    static void Select(TTextPlaylistTreeView& iView, std::initializer_list<int> iRows) {
        QItemSelectionModel& selection = *iView.selectionModel();
        selection.clearSelection();
        for (int row : iRows) {
            selection.select(iView.Model().index(row, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection.setCurrentIndex(iView.Model().index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    // The point of a top-level row where a drop goes in the mode.
    static QPoint PointOf(TTextPlaylistTreeView& iView, int iRow, TDropMode iMode) {
        const QRect row = iView.visualRect(iView.Model().index(iRow, tpcTitle));
        return {row.center().x(), iMode == TDropMode::dmAbove   ? row.top() + 1
                                  : iMode == TDropMode::dmBelow ? row.bottom() - 1
                                                                : row.center().y()};
    }
    // Drags iData over iTarget to the point and, when it is taken there, drops
    // it; answers whether it was taken.
    static bool DragTo(const QMimeData& iData, TTextPlaylistTreeView& iTarget, QPoint iPoint,
                       Qt::KeyboardModifiers iShift = Qt::NoModifier) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(iPoint, actions, &iData, Qt::LeftButton, iShift);
        QCoreApplication::sendEvent(iTarget.viewport(), &enter);
        QDragMoveEvent move(iPoint, actions, &iData, Qt::LeftButton, iShift);
        QCoreApplication::sendEvent(iTarget.viewport(), &move);
        if (move.isAccepted()) {
            QDropEvent drop(iPoint, actions, &iData, Qt::LeftButton, iShift);
            QCoreApplication::sendEvent(iTarget.viewport(), &drop);
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(iTarget.viewport(), &leave);
        }
        RunGuiUntilIdle();
        return move.isAccepted();
    }
    static bool DragTo(TTextPlaylistTreeView& iSource, TTextPlaylistTreeView& iTarget, QPoint iPoint,
                       Qt::KeyboardModifiers iShift = Qt::NoModifier) {
        TDragSourceMimeData data(&iSource, &iSource);
        return DragTo(data, iTarget, iPoint, iShift);
    }
    // Copy, Cut, Paste and Properties while the menu shows: "-" hidden, "d"
    // disabled, "E" enabled.
    static std::string MenuState(TTextPlaylistTreeView& iView) {
        emit iView.PopupMenu()->aboutToShow();
        std::string result;
        for (QAction* action :
             {iView.CopyAction(), iView.CutAction(), iView.PasteAction(), iView.PropertiesAction()})
            result += !action->isVisible() ? "-" : action->isEnabled() ? "E" : "d";
        emit iView.PopupMenu()->aboutToHide();
        return result;
    }

    TVirtualClock fClock;
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<IPlaylist> fList;
    std::vector<std::unique_ptr<TTextPlaylistTreeView>> fViews;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> fTesters;
    std::vector<std::string> fWarnings;
    QtMessageHandler fPreviousHandler = nullptr;
};

} // namespace korvandi::test
