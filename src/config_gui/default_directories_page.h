#pragma once

// "Miscellaneous\Default Directories": the folder each kind of file dialog
// starts in, edited in place in a two-column tree. Selecting a row opens the
// folder editor (an edit box with a "..." folder chooser) over its
// "Directory" cell at once.

#include <array>
#include <optional>
#include <string>

#include <QFrame>
#include <QStyledItemDelegate>

#include "config_gui/folder_chooser.h"
#include "core/base/enums_system.h"
#include "gui/form_base.h"

class QLineEdit;
class QToolButton;
class QTreeWidget;

namespace korvandi {

// The in-place folder editor: a borderless panel over the cell holding an
// edit box and a "..." button 24 pixels wide at the right. Return or leaving
// the panel ends the edit and keeps the text; Escape cancels it.
class TFolderEditLink final : public QFrame {
    Q_OBJECT
public:
    TFolderEditLink(QWidget* iParent, QString iTitle, TFolderChooser iChooseFolder);

    QLineEdit* Edit() const { return fEdit; }
    QToolButton* BrowseButton() const { return fBrowse; }
    // "...": the chooser titled with the row's name; the chosen folder goes
    // into the edit box.
    void Browse();

signals:
    void Finished(bool iKeep);

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    QString fTitle;
    TFolderChooser fChooseFolder;
    QLineEdit* fEdit;
    QToolButton* fBrowse;
    bool fChoosing = false;
};

class TDefaultDirectoriesConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TDefaultDirectoriesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TDefaultDirectoriesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                      bool iRuntime);
    // All 17 keys.
    void SaveConfig() override;

    QTreeWidget* Tree() const { return fTree; }
    const std::string& Folder(TDefaultDirectory iKind) const { return fFolders[iKind]; }
    // The open folder editor, or null.
    TFolderEditLink* ActiveEditor() const;

    // The desktop's folder chooser unless a test answers it.
    TFolderChooser ChooseFolder;

private:
    void StartEditing();

    std::array<std::string, EnumCount<TDefaultDirectory>> fFolders;
    QTreeWidget* fTree;
};

} // namespace korvandi
