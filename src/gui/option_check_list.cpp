/*
 * Passing the list to each item's constructor appends the item and makes the list its owner.
 */
#include "gui/option_check_list.h"

#include <QListWidget>

namespace korvandi {

QListWidget* NewCheckList(QWidget* iParent, const char* iName, const std::vector<std::string>& iCaptions) {
    auto* box = new QListWidget(iParent);
    box->setObjectName(iName);
    for (const std::string& caption : iCaptions) {
        auto* item = new QListWidgetItem(QString::fromStdString(caption), box);
        // Without ItemIsSelectable a row can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return box;
}

} // namespace korvandi
