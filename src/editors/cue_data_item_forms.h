#pragma once

// The dialogs of one cue point of an item's cue data list: its time (hours,
// minutes, seconds and milliseconds), and for a track marker its title and
// artists. The list page of the cue data finds them through the
// configuration dialog lookup.
//
// The time is edited as hours (not bounded by a day), minutes, seconds and
// milliseconds; a point whose time the user did not touch is written back
// exactly as stored (a CUE sheet's frame times are not whole milliseconds).

#include <array>

#include "gui/form_base.h"

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QGridLayout;

namespace korvandi {

class TBaseCueDataItemConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    // Scores 1 for every cue point.
    static const TBaseConfigForm::TClass& Class;

    TBaseCueDataItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QTabWidget* Pages() const { return fPages; }
    QSpinBox* HoursEdit() const { return fHours; }
    QSpinBox* MinutesEdit() const { return fMinutes; }
    QSpinBox* SecondsEdit() const { return fSeconds; }
    QSpinBox* MillisecondsEdit() const { return fMilliseconds; }

protected:
    QWidget* GeneralPage() const { return fGeneralPage; }
    QGridLayout* GeneralGrid() const { return fGrid; }

private:
    std::array<int, 4> ShownParts() const;

    QTabWidget* fPages;
    QWidget* fGeneralPage;
    QGridLayout* fGrid;
    QSpinBox* fHours;
    QSpinBox* fMinutes;
    QSpinBox* fSeconds;
    QSpinBox* fMilliseconds;
    // What was loaded, to write back unchanged when the time was not touched.
    double fLoadedPosition = 0;
    std::array<int, 4> fLoadedParts{};
};

class TTrackCueDataItemConfigForm : public TBaseCueDataItemConfigForm {
    Q_OBJECT
public:
    // Scores 2 for track markers.
    static const TBaseConfigForm::TClass& Class;

    TTrackCueDataItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* TitleEdit() const { return fTitle; }
    // One artist per line.
    QPlainTextEdit* ArtistsEdit() const { return fArtists; }

private:
    QLineEdit* fTitle;
    QPlainTextEdit* fArtists;
};

} // namespace korvandi
