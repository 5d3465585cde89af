/*
 * Tests the LayoutProblems check from both sides: a dialog arranged by Qt layouts must give an
 * empty report, and one with hand-set geometry must give one message per planted defect. Both
 * dialogs are shown before the check runs. The reports are compared as whole vectors, so a
 * missing, extra or reordered message fails the test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/widget_check.h"

using namespace korvandi::test;

namespace {

// A small dialog laid out by Qt's layouts, as the program's forms are.
void BuildLaidOut(QDialog& ioDialog) {
    ioDialog.setWindowTitle("Station");
    auto* form = new QFormLayout;
    form->addRow("&Name:", new QLineEdit("Korvandi FM"));
    form->addRow("&Frequency:", new QLineEdit("101.7"));
    form->addRow(new QCheckBox("Start playback when the program starts"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(&ioDialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

} // namespace

TEST(LayoutCheck, ALaidOutDialogHasNoProblems) {
    QDialog dialog;
    BuildLaidOut(dialog);
    dialog.show();
    EXPECT_EQ(LayoutProblems(dialog), std::vector<std::string>{});
    SaveScreenshot(dialog, "layout_check_dialog");
}

// Controls placed by hand the way a broken form would have them.
TEST(LayoutCheck, ClippedOverlappingAndCutCaptionsAreReported) {
    QDialog dialog;
    dialog.resize(200, 100);
    auto* name = new QLabel("Name", &dialog);
    name->setObjectName("lblName");
    name->setGeometry(10, 10, 80, 20);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edName");
    // The label spans x 10 to 89 and the edit starts at 60, so they share 30 pixels.
    edit->setGeometry(60, 10, 100, 20);
    auto* outside = new QPushButton("OK", &dialog);
    outside->setObjectName("btnOk");
    // 150 + 80 = 230 passes the dialog's width of 200, so the right 30 pixels are cut off.
    outside->setGeometry(150, 70, 80, 24);
    auto* narrow = new QPushButton("Remove all items from the list", &dialog);
    narrow->setObjectName("btnClear");
    narrow->setGeometry(10, 70, 60, 24);
    auto* hidden = new QPushButton("Hidden", &dialog);
    // Larger than the dialog and lying across the other controls: if hidden widgets counted, the
    // report would gain clipping and overlap messages.
    hidden->setGeometry(0, 0, 300, 300);
    hidden->hide();
    dialog.show();

    EXPECT_EQ(LayoutProblems(dialog),
              (std::vector<std::string>{
                  "QLabel lblName \"Name\" overlaps QLineEdit edName",
                  "QPushButton btnOk \"OK\" is clipped by QDialog",
                  "QPushButton btnClear \"Remove all items from the list\" is 60 wide, its "
                  "caption needs " +
                      std::to_string(korvandi::test::detail::CaptionWidth(*narrow)),
              }));
}
