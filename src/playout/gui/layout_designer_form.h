#pragma once

// The layout designer: an always-on-top tool window beside the layout main
// window (layout_main_form.h) in the mode "designer". Every object the main
// window places from the layout file is registered here and gets nine small
// black handles on the main window, around and in the middle of it; dragging
// a handle moves or resizes the object, and the four spin boxes set its
// position and size. The designer saves the positions to layout.ini,
// discards changes, exports and imports layouts as INI files, or deletes the
// layout file to return to the automatic arrangement at the next start.
//
// Configuration: "preferences"/"LayoutDesigner"/"MouseResizing" (whether the
// handles show, default on). GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace korvandi {

inline constexpr const char* kLayoutDesignerCaption = "Layout Designer";
inline constexpr const char* kLayoutDesignerSection = "LayoutDesigner";
inline constexpr const char* kMouseResizingKey = "MouseResizing";
inline constexpr const char* kSaveLayoutQuestion = "Do you want to save the layout into layout.ini?";
inline constexpr const char* kDiscardLayoutQuestion =
    "Do you want discard the layout and load the current layout.ini file?";
inline constexpr const char* kAutoLayoutQuestion =
    "Do you want discard the current layout and switch to automatic layout? This will delete your layout.ini "
    "file.";
inline constexpr const char* kLayoutDeletedText =
    "Layout file has been deleted. Restart Korvandi to enable automatic layout.";
inline constexpr const char* kLayoutFileFilter = "Configuration files (*.ini)|*.ini";
inline constexpr const char* kLayoutImportFilter = "Configuration files (*.ini)|*.ini|Any file (*.*)|*.*";
// The range of the spin boxes.
inline constexpr int kLayoutDesignerMaxValue = 5000;
inline constexpr int kHandleCount = 9;

// One handle: a small black square on the layout main window.
class TLayoutHandle final : public QWidget {
    Q_OBJECT
public:
    TLayoutHandle(QWidget* iParent, int iNumber);
    int Number() const { return fNumber; }
    bool Dragging() const { return fDragging; }
    // Black, or red for the selected object.
    void SetColor(const QColor& iColor);

    std::function<void(TLayoutHandle&, const QPoint& iGlobal)> OnPress;
    std::function<void(TLayoutHandle&, const QPoint& iGlobal)> OnDrag;

protected:
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseMoveEvent(QMouseEvent* iEvent) override;
    void mouseReleaseEvent(QMouseEvent* iEvent) override;

private:
    int fNumber;
    bool fDragging = false;
};

// A registered object: its name (the layout section), its control and the
// nine handles on the layout main window (see HandleRect for their places).
class TControlPosition {
public:
    TControlPosition(std::string iName, QWidget* iMainWindow, QWidget* iControl);
    ~TControlPosition();
    TControlPosition(const TControlPosition&) = delete;
    TControlPosition& operator=(const TControlPosition&) = delete;

    const std::string& Name() const { return fName; }
    QWidget* Control() const { return fControl; }
    TLayoutHandle* Handle(int iNumber) const { return fHandles[iNumber]; }

    // Puts the handles around the control, converting from the control's
    // parent's coordinates to the main window's.
    void UpdateHandles();
    void SetHandlesVisible(bool iVisible);
    // Red handles when selected, black otherwise.
    void SetSelected(bool iSelected);

    // Where handle iNumber sits for a control at iRect (main window coordinates).
    static QRect HandleRect(int iNumber, const QRect& iRect);
    // iRect after handle iNumber was dragged to iCursor (the control's
    // parent's coordinates), or, for the middle handle, by iMoved.
    static QRect DraggedRect(int iNumber, const QRect& iRect, const QPoint& iCursor, const QPoint& iMoved);

    // After every drag step, and when a handle is pressed.
    std::function<void(TControlPosition&)> OnChange;
    std::function<void(TControlPosition&)> OnSelect;

private:
    void Drag(TLayoutHandle& iHandle, const QPoint& iGlobal);

    std::string fName;
    QPointer<QWidget> fMainWindow;
    QPointer<QWidget> fControl;
    QPointer<TLayoutHandle> fHandles[kHandleCount];
    QPoint fLastCursor;
};

class TLayoutDesignerForm final : public QWidget {
    Q_OBJECT
public:
    // A tool window owned by iMainWindow, whose objects it edits.
    TLayoutDesignerForm(QWidget* iMainWindow, const TRef<IInstanceData>& iInstance);
    // Keeps the state of "Enable mouse resizing".
    ~TLayoutDesignerForm() override;

    // The object named iName (ordinal order of names) with its handles.
    void AddControl(const std::string& iName, QWidget* iControl);
    // True when nothing changed since the last save or load, or after the
    // user's answer: Yes saves, No discards, Cancel refuses.
    bool QuerySave();
    // Writes every object's rectangle into the layout category.
    void SaveLayout();

    bool Modified() const { return fModified; }
    const std::vector<std::unique_ptr<TControlPosition>>& Positions() const { return fPositions; }
    TControlPosition* FindPosition(const std::string& iName) const;
    QListWidget* ObjectList() const { return fObjects; }
    QSpinBox* LeftBox() const { return fLeft; }
    QSpinBox* WidthBox() const { return fWidth; }
    QSpinBox* HeightBox() const { return fHeight; }
    QCheckBox* ResizingBox() const { return fResizing; }
    QPushButton* SaveButton() const { return fSave; }
    QPushButton* DiscardButton() const { return fDiscard; }
    QPushButton* AutoLayoutButton() const { return fAutoLayout; }
    QPushButton* ExportButton() const { return fExport; }
    QPushButton* ImportButton() const { return fImport; }

    void SaveClick();
    void DiscardClick();
    void AutoLayoutClick();
    void ExportClick();
    void ImportClick();
    // Writes every object's rectangle into section <name> of iFileName,
    // keeping what else the file holds.
    void ExportLayout(const std::string& iFileName);
    // Every object takes the rectangle of its section in iFileName, its own
    // values for what is missing; other sections are ignored.
    void ImportLayout(const std::string& iFileName);

protected:
    // Refused: the designer goes with its main window.
    void closeEvent(QCloseEvent* iEvent) override;

private:
    void ObjectsClick();
    void SelectPosition(TControlPosition& iPosition);
    void PositionChanged();
    // Spin box iField (left, top, width, height) set the selected control's value.
    void ValueChanged(int iField, int iValue);
    void ApplyResizing();

    TRef<IInstanceData> fInstance;
    QPointer<QWidget> fMainWindow;
    std::vector<std::unique_ptr<TControlPosition>> fPositions;
    bool fModified = false;

    QListWidget* fObjects = nullptr;
    QSpinBox* fLeft = nullptr;
    QSpinBox* fTop = nullptr;
    QSpinBox* fWidth = nullptr;
    QSpinBox* fHeight = nullptr;
    QCheckBox* fResizing = nullptr;
    QPushButton* fSave = nullptr;
    QPushButton* fDiscard = nullptr;
    QPushButton* fAutoLayout = nullptr;
    QPushButton* fExport = nullptr;
    QPushButton* fImport = nullptr;
};

} // namespace korvandi
