/*
 * Edits the region names as plain text and saves them as a list. The constructor fills the memo
 * from the instance, and SaveConfig passes its text through CheckRegionNames, which either returns
 * the names or raises, before SaveRegionNames gets them. RegisterRegionsConfigPage offers the page
 * to the factory when the instance holds the matching module.
 */
#include "config_gui/regions_config_page.h"

#include <fmt/printf.h>

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "platform/exception.h"
#include "playlist/items/region_container_db_template_item.h"
#include "playlist/regions_module.h"

namespace korvandi {

namespace {

bool IsBlank(char iChar) {
    return iChar == ' ' || iChar == '\t';
}

// The cast matters where char is signed: the bytes of a UTF-8 letter such as "ö" would be
// negative, fall below 0x20 and be refused as control characters.
bool HasControlCharacter(const std::string& iName) {
    return std::any_of(iName.begin(), iName.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

std::vector<std::string> CheckRegionNames(const std::string& iText) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= the piece after the last line break counts as a line even when it is empty, so an
    // empty text gives one empty line, which is dropped below. The loop ends because start moves
    // past the size after the last piece.
    while (start <= iText.size()) {
        size_t end = iText.find('\n', start);
        if (end == std::string::npos) end = iText.size();
        std::string line = iText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& name = lines[i];
        const int line = static_cast<int>(i) + 1;
        // Comes first because front() and back() below are undefined on an empty string.
        if (name.empty()) throw Exception(fmt::sprintf(_(kEmptyRegionLine), line));
        if (IsBlank(name.front()) || IsBlank(name.back()) || HasControlCharacter(name))
            throw Exception(fmt::sprintf(_(kBadRegionName), line));
    }
    if (lines.size() > static_cast<size_t>(kLastRegion))
        throw Exception(fmt::sprintf(_(kTooManyRegions), static_cast<int>(lines.size()), kLastRegion));
    return lines;
}

const TRegionsConfigPageForm::TClass TRegionsConfigPageForm::Class;

std::string TRegionsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Modules", "Regionalization"});
}

TBaseConfigPageForm* TRegionsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                const TRef<IInstanceData>& iInstance,
                                                                bool iRuntime) const {
    return new TRegionsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TRegionsConfigPageForm::TRegionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QWidget* panel = MainPanel();
    auto* instruction = new QLabel(QString::fromStdString(_(kRegionsInstruction)), panel);
    instruction->setObjectName("lblInstruction");
    instruction->setWordWrap(true);
    fRegions = new QPlainTextEdit(panel);
    fRegions->setObjectName("memRegions");
    // Without wrapping, each row on screen is one name, so the line numbers in the error texts can
    // be counted off.
    fRegions->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList names;
    for (const std::string& name : GetEditableRegionNames(*iInstance))
        names.append(QString::fromStdString(name));
    fRegions->setPlainText(names.join('\n'));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(instruction);
    layout->addWidget(fRegions, 1);
}

void TRegionsConfigPageForm::SaveConfig() {
    // Checked before anything is erased.
    const std::vector<std::string> names = CheckRegionNames(fRegions->toPlainText().toStdString());
    SaveRegionNames(*Instance()->GetConfig(), names);
}

// Does nothing when the module list is null or has no module with this ID; returning at the first
// match registers the page at most once per call.
void RegisterRegionsConfigPage(IInstanceData& iInstance) {
    const TRef<IModuleList> modules = iInstance.GetModules();
    if (!modules) return;
    const std::string regionsModule = ModuleIDOf(TRegionsModule::ClassInfo.GetClassName());
    for (int i = 0; i < modules->GetCount(); ++i)
        if (modules->GetItem(i)->GetID() == regionsModule) {
            iInstance.GetFactory()->RegisterClass(kConfigPageCategory, TRegionsConfigPageForm::Class.GetFactoryClass(),
                                                  0);
            return;
        }
}

} // namespace korvandi
