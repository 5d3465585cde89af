/*
 * Lets the user choose files to import together with the import filter that is to read them. The
 * constructor collects the file filter lines of the registered importer classes in fLines, and
 * SelectFiles offers them in one open dialog. The line the user picked there is kept in
 * fChosenLine, from which CreateImporter later makes the importer. OK becomes available once files
 * were chosen.
 */
#include "dbadmin/gui/db_playlist_import_select_files_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/config/enum_config.h"
#include "core/object/factory.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/ok_cancel_buttons.h"
#include "gui/qt_text.h"

namespace korvandi {

const TDBPlaylistImportSelectFilesForm::TClass TDBPlaylistImportSelectFilesForm::Class(
    "TDBPlaylistImportSelectFilesForm");

TDBPlaylistImportSelectFilesForm::TDBPlaylistImportSelectFilesForm(QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance) {
    setObjectName("TDBPlaylistImportSelectFilesForm");
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kImportSelectFilesCaption));
    for (const TRef<IFactoryClass>& candidate : iInstance->GetFactory()->GetClasses(IDBPlaylistImporter::IID)) {
        // Classes that do not support IFileStorageClass, or return no filter list, add no line and
        // so cannot be chosen here.
        const TRef<IFileStorageClass> storage = Supports<IFileStorageClass>(candidate);
        const TRef<IStrings> filters = storage ? storage->GetFileFilter() : nullptr;
        // One importer class can add several lines, each with its own description and pattern but
        // the same class behind it.
        for (int i = 0; filters && i < filters->GetCount(); ++i)
            fLines.push_back({filters->GetName(i), filters->GetValueFromIndex(i), candidate});
    }

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Translated("Files:")), 1);
    fSelect = new QPushButton(Translated("Select..."));
    fSelect->setObjectName("btSelect");
    fSelect->setMinimumWidth(fSelect->sizeHint().width() + 8);
    fSelect->setAutoDefault(false);
    top->addWidget(fSelect);
    layout->addLayout(top);
    fFiles = new QListWidget;
    fFiles->setObjectName("lbFiles");
    layout->addWidget(fFiles, 1);
    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel(Translated("File format:")));
    fFormat = new QLabel;
    fFormat->setObjectName("lbFileFormat");
    format->addWidget(fFormat, 1);
    layout->addLayout(format);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const TOkCancelButtons okCancel = AddOkCancelButtons(*buttons);
    fOk = okCancel.Ok;
    fCancel = okCancel.Cancel;
    // Enabled by SelectFiles, so an accepted dialog has both files and a chosen filter line.
    fOk->setEnabled(false);
    layout->addLayout(buttons);

    connect(fSelect, &QPushButton::clicked, this, GuardedSlot([this](bool) { SelectFiles(); }));
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 380);
}

void TDBPlaylistImportSelectFilesForm::SelectFiles() {
    if (fLines.empty()) {
        ShowErrorMessage(_("No playlist contents import filter is registered."));
        return;
    }
    TFileDialogRequest request;
    request.Title = _(kImportSelectFilesCaption);
    // Joins the lines as description and pattern pairs with a bar between all parts: Text with
    // *.txt and List with *.csv give "Text|*.txt|List|*.csv". The order is that of fLines, so the
    // dialog's filter index leads back to a line.
    for (const TFilterLine& line : fLines)
        request.Filter += (request.Filter.empty() ? "" : "|") + Translate(line.Description) + "|" + line.Pattern;
    request.InitialFolder = ReadDefaultDirectory(*Instance()->GetConfig(), ddImportDatabase, "");
    request.FilterIndex = fChosenLine >= 0 ? fChosenLine + 1 : 1;
    request.MultiSelect = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled dialog keeps the files and the format of an earlier choice.
    if (!answer || answer->Files.empty()) return;
    fChosenLine = std::clamp(answer->FilterIndex, 1, static_cast<int>(fLines.size())) - 1;
    fFiles->clear();
    for (const std::string& file : answer->Files) fFiles->addItem(Text(file));
    fFormat->setText(Text(fLines[fChosenLine].Class->GetClassDescription()));
    fOk->setEnabled(fFiles->count() > 0);
}

// Reads the paths back from the rows of the list widget, which is the only place they are kept.
TRef<IStrings> TDBPlaylistImportSelectFilesForm::Files() const {
    const TRef<TStringsAdapter> files = TStringsAdapter::CreateEmpty();
    for (int i = 0; i < fFiles->count(); ++i) files->Add(fFiles->item(i)->text().toStdString());
    return TRef<IStrings>(files);
}

TRef<IDBPlaylistImporter> TDBPlaylistImportSelectFilesForm::CreateImporter() const {
    // fLines is filled only in the constructor, so a line number once chosen stays valid for the
    // life of the form.
    if (fChosenLine < 0) return nullptr;
    return Required<IDBPlaylistImporter>(fLines[fChosenLine].Class->CreateInstance(Instance()));
}

// --- the call of the playlist tab -----------------------------------------------

std::optional<TPlaylistContentsFiles> ExecutePlaylistImportSelectFiles(QWidget* owner,
                                                                       const TRef<IInstanceData>& instance) {
    TFormPtr<TDBPlaylistImportSelectFilesForm> dialog(new TDBPlaylistImportSelectFilesForm(owner, instance));
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    return TPlaylistContentsFiles{dialog->Files(), dialog->CreateImporter()};
}

} // namespace korvandi
