#pragma once

// The page "Modules\Regionalization" of the configuration program: the names
// of the regions, one per line. The instance reads them once at its start,
// so a changed list takes effect when the programs are started again.
//
// Saving refuses a list the next start would read otherwise than shown: an
// empty line before the last name (the names after it would be dropped),
// names with control characters or outer blanks, and more than 255 names
// (regions are numbered 1 to 255). Empty lines at the end are passed over.

#include <string>
#include <vector>

#include "gui/form_base.h"

class QPlainTextEdit;

namespace korvandi {

inline constexpr const char* kRegionsInstruction =
    "Enter the names of your regions, one per line. Note that the configuration tool must be restarted if the "
    "list of regions is changed.";
inline constexpr const char* kEmptyRegionLine =
    "Line %d is empty. Region names are read up to the first empty line; remove the line or name the region.";
inline constexpr const char* kBadRegionName =
    "The region name in line %d begins or ends with a blank or holds a control character.";
inline constexpr const char* kTooManyRegions = "There are %d region names; at most %d regions can be configured.";

// The names of the lines to save; raises with one of the texts above when
// the list cannot be saved as shown.
std::vector<std::string> CheckRegionNames(const std::string& iText);

class TRegionsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TRegionsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TRegionsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);
    void SaveConfig() override;

    QPlainTextEdit* RegionsMemo() const { return fRegions; }

private:
    QPlainTextEdit* fRegions;
};

// The page, when the instance has the regions module.
void RegisterRegionsConfigPage(IInstanceData& iInstance);

} // namespace korvandi
