/*
 * Turns start and stop entries of playlist items into lines of a text file. An entry enters
 * through StartLog or StopLog, passes the filter, and reaches the file back end's hook, which
 * picks the format for that event and has WriteLine expand and write it. No file stays open
 * between entries, so each one stands alone and a failed write raises through to the caller.
 * Settings load and save down the class chain, each level calling its base first and using the
 * same section.
 */
#include "logging/play_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/instance/placeholders.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"

namespace korvandi {

namespace {

constexpr const char* kIncludeItemTypesKey = "IncludeItemTypes";
constexpr const char* kRegionsKey = "Regions";

// Loops because write may take only part of the text: if 60 of 100 bytes go out, the next round
// starts at offset 60 with 40 left. A signal that interrupts the call just repeats it. On failure
// this function closes the caller's descriptor before it raises, so the caller must not close it
// again; bytes already written stay in the file.
void WriteAll(int iFile, const std::string& iText, const std::string& iPath) {
    size_t done = 0;
    while (done < iText.size()) {
        const ssize_t n = write(iFile, iText.data() + done, iText.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int error = errno;
            close(iFile);
            throw EOSError(error, fmt::format("{}: {}", iPath, std::strerror(error)));
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

const TClassInfo TFileLogInterface::ClassInfo = TClassInfo::Of<TFileLogInterface>("TFileLogInterface")
                                                    .ClassID("File")
                                                    .Description("Log file")
                                                    .TypeDescription("Logging interface");

const TClassInfo TCoreLoggingModule::ClassInfo = TClassInfo::Of<TCoreLoggingModule>("TCoreLoggingModule");

// ---- TBaseLogInterface -------------------------------------------------------

void TBaseLogInterface::SetIncludeItemTypes(TPlaylistItemTypes iValue) {
    SetChanged(fIncludeItemTypes, iValue, cdCOGeneral);
}

void TBaseLogInterface::SetRegions(const TRegions& iValue) {
    SetChanged(fRegions, iValue, cdCOGeneral);
}

// A null item is rejected before its type is asked for. With the default region set {0}, an entry
// for region 1 is dropped; an empty set drops every entry.
bool TBaseLogInterface::Passes(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {
    if (!GetEnabled() || !GetActive() || !iItem) return false;
    if (!fIncludeItemTypes.Contains(iItem->GetItemType())) return false;
    return fRegions.count(iRegion) != 0;
}

void TBaseLogInterface::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                 const std::string& iUniqueID) {
    TUpdateBracket bracket(*this);
    if (Passes(iItem, iRegion)) DoStartLog(iItem, iRegion, iUniqueID);
}

void TBaseLogInterface::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                const std::string& iUniqueID, TTimeValue iDuration) {
    // The filter is checked anew here, not remembered from StartLog, so a setting changed while an
    // item plays can leave a start line without its stop line, or the reverse.
    TUpdateBracket bracket(*this);
    if (Passes(iItem, iRegion)) DoStopLog(iItem, iRegion, iUniqueID, iDuration);
}

void TBaseLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetIncludeItemTypes(
        ReadPlaylistItemTypes(config, iCategory, iSection, fIncludeItemTypes, kIncludeItemTypesKey));
    // A missing key reads as "0", which matches DoSaveConfig deleting the key for the default set.
    SetRegions(ReadRegionsText(config.ReadString(iCategory, iSection, kRegionsKey, "0")));
}

void TBaseLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    WritePlaylistItemTypes(config, iCategory, iSection, kDefaultLogItemTypes, fIncludeItemTypes,
                           kIncludeItemTypesKey);
    // Only a set that differs from {0} is stored, for example {0, 2}; going back to {0} removes
    // the key, so no older value is left behind to be loaded.
    if (fRegions == TRegions{0})
        config.DeleteKey(iCategory, iSection, kRegionsKey);
    else
        config.WriteString(iCategory, iSection, kRegionsKey, RegionsText(fRegions));
}

// ---- TBaseFileLogInterface ---------------------------------------------------

void TBaseFileLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoLoadConfig(iCategory, iSection);
    // The name is stored as a template and expanded for each entry, so a name that depends on the
    // time moves to a new file without reloading the settings.
    SetFilename(Config().ReadString(iCategory, iSection, "Filename", ""));
    SetOverwrite(Config().ReadOnOff(iCategory, iSection, "Overwrite", false));
}

void TBaseFileLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, "Filename", fFilename);
    Config().WriteOnOff(iCategory, iSection, "Overwrite", fOverwrite);
}

std::string TBaseFileLogInterface::DoGetCaption() {
    // Shows the template, not an expanded path. A translation may use no more than the one %s,
    // since fmt raises when the text asks for an argument it was not given.
    return fmt::sprintf(Translate("Log file (%s)"), fFilename);
}

void TBaseFileLogInterface::WriteLine(const TRef<IPlaylistItem>& iItem, const std::string& iFormat,
                                      TTimeValue iDuration, const std::string& iUniqueID) {
    const TRef<IInstanceData> instance = GetInstance();
    // One time serves both expansions; with two readings, an entry written around midnight could
    // land in one day's file and carry the other day's time.
    const TDateTime now = instance->FakeNow();
    const std::string path = ExpandVariables(fFilename, *instance, iItem.Get(), now, iDuration, iUniqueID);
    const std::string line =
        ExpandVariables(iFormat, *instance, iItem.Get(), now, iDuration, iUniqueID) + "\r\n";
    // Folders are not made: a missing one is the station's mistake to see.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fOverwrite ? O_TRUNC : O_APPEND);
    // With overwrite on, the file is cut to nothing at every entry, not once per run, so after a
    // start and a stop it holds the stop line alone. Otherwise O_APPEND places each write at the
    // current end, even if another program has added to the file meanwhile. The mode counts only
    // when the file is created, and the umask may narrow it.
    const int file = open(path.c_str(), flags, 0644);
    if (file < 0) {
        const int error = errno;
        throw EOSError(error, fmt::format("{}: {}", path, std::strerror(error)));
    }
    WriteAll(file, line, path);
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (close(file) != 0) {
        const int error = errno;
        throw EOSError(error, fmt::format("{}: {}", path, std::strerror(error)));
    }
}

// ---- TFileLogInterface -------------------------------------------------------

void TFileLogInterface::DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion, const std::string& iUniqueID) {
    // An empty format turns this event off without opening or creating the file. The duration is 0
    // because the item is only starting; the region has done its work in the filter and does not
    // reach the line.
    if (!fStartFormat.empty()) WriteLine(iItem, fStartFormat, 0, iUniqueID);
}

void TFileLogInterface::DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion, const std::string& iUniqueID,
                                  TTimeValue iDuration) {
    if (!fStopFormat.empty()) WriteLine(iItem, fStopFormat, iDuration, iUniqueID);
}

void TFileLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseFileLogInterface::DoLoadConfig(iCategory, iSection);
    SetStartFormat(Config().ReadString(iCategory, iSection, "StartFormat", ""));
    SetStopFormat(Config().ReadString(iCategory, iSection, "StopFormat", ""));
}

void TFileLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseFileLogInterface::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, "StartFormat", fStartFormat);
    Config().WriteString(iCategory, iSection, "StopFormat", fStopFormat);
}

// ---- TCoreLoggingModule ------------------------------------------------------

std::string TCoreLoggingModule::GetDescription() {
    return Translate("Core Logging Mechanisms");
}

void TCoreLoggingModule::Initialize() {
    TBaseModule::Initialize();
    // Registered under the general log interface, so the factory offers the file back end as one
    // kind of ILogInterface.
    GetInstance()->GetFactory()->RegisterClass(ILogInterface::IID,
                                               TFileLogInterface::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
