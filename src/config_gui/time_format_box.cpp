/*
 * Builds an editable combo box whose entries come from FillTimeFormatList; NoInsert keeps typed
 * text from being added to the list.
 */
#include "config_gui/time_format_box.h"

#include <QComboBox>
#include <QStringList>

#include "gui/gui_options.h"

namespace korvandi {

QComboBox* NewTimeFormatBox(QWidget* iParent, const char* iName) {
    auto* box = new QComboBox(iParent);
    box->setObjectName(iName);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    QStringList formats;
    FillTimeFormatList(formats);
    box->addItems(formats);
    return box;
}

} // namespace korvandi
