/*
 * Both buttons are created without a parent; adding them to the row's layout gives them the parent
 * widget that owns and deletes them.
 */
#include "gui/ok_cancel_buttons.h"

#include <QBoxLayout>
#include <QPushButton>

#include "gui/qt_text.h"

namespace korvandi {

TOkCancelButtons AddOkCancelButtons(QBoxLayout& iRow) {
    auto* ok = new QPushButton(Translated("OK"));
    ok->setObjectName("btOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Translated("Cancel"));
    cancel->setObjectName("btCancel");
    iRow.addWidget(ok);
    iRow.addWidget(cancel);
    return {ok, cancel};
}

} // namespace korvandi
