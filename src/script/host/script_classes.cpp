/*
 * Implements the streams, string lists and fonts that scripts create, and registers them with the
 * engine. Each object chooses its method table by interface GUID, and ScriptStreamOf and
 * ScriptStringsOf turn a script value back into the native object when one object is handed to
 * another. Core stream and file calls run inside Guarded, so a C++ failure reaches the script as
 * an exception it can catch. Lists load and save as one text, through the same whole-file and
 * whole-stream helpers the streams use. Code that replaces a list's content parses or copies into
 * a separate vector first and then goes through Add, which keeps a sorted list in order.
 */
#include "script/host/script_classes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/text.h"
#include "script/script_folder.h"
#include "script/script_runtime.h"
#include "script_bindings/Classes.h"

namespace korvandi {

namespace cls = bindings::Classes;

namespace {

// Runs a call of the core and gives its failure to the script as an exception it can catch.
template <class F>
decltype(auto) Guarded(F&& iCall)
{
    try {
        return iCall();
    } catch (const TScriptThrow&) {
        // A failure that is already a script exception passes unchanged, so guarded code may
        // itself raise one, as Clear does through Memory().
        throw;
    } catch (const std::exception& error) {
        ThrowNative(error);
    }
}

void CheckCount(int iCount)
{
    // This has to run before a count is cast to size_t, where -1 would become an enormous buffer
    // size.
    if (iCount < 0)
        ThrowScript(StandardClasses().Exception, "Negative byte count " + std::to_string(iCount));
}

std::string ReadWholeFile(const std::string& iFileName)
{
    return Guarded([&] {
        // Other openers may read the file meanwhile, but the mode asks that they not write it.
        TFileStream file(ScriptPath(iFileName), fmOpenRead | fmShareDenyWrite);
        std::string data(size_t(file.GetSize()), '\0');
        size_t done = 0;
        while (done < data.size()) {
            // Read takes a 32-bit count, so large files go in pieces of at most 1 GiB: a file of
            // 2.5 GiB takes at least three reads.
            int32_t read = file.Read(data.data() + done, int32_t(std::min<size_t>(data.size() - done, 1 << 30)));
            if (read <= 0)
                break;
            done += size_t(read);
        }
        // If the file ended earlier than its size promised, the unread zero bytes are cut off
        // here.
        data.resize(done);
        return data;
    });
}

void WriteWholeFile(const std::string& iFileName, const std::string& iData)
{
    Guarded([&] {
        TFileStream file(ScriptPath(iFileName), fmCreate);
        size_t done = 0;
        while (done < iData.size()) {
            int32_t written = file.Write(iData.data() + done, int32_t(std::min<size_t>(iData.size() - done, 1 << 30)));
            // Without this test a write that makes no progress would repeat forever.
            if (written <= 0)
                throw EStreamError("Stream write error");
            done += size_t(written);
        }
    });
}

// Writes the bytes at the stream's position; raises a script exception when not all of them are written.
void WriteAll(TStream& ioStream, const std::string& iData)
{
    Guarded([&] {
        size_t done = 0;
        while (done < iData.size()) {
            // A short write is not an error yet: the loop goes on from the first byte not written.
            int32_t written = ioStream.Write(iData.data() + done, int32_t(std::min<size_t>(iData.size() - done, 1 << 30)));
            if (written <= 0)
                throw EStreamError("Stream write error");
            done += size_t(written);
        }
    });
}

// Reads from the position to the end.
std::string ReadRest(TStream& ioStream)
{
    return Guarded([&] {
        std::string data;
        char buffer[65536];
        // The stream's size is not asked for; reading goes on until a read brings nothing, however
        // short the single reads are.
        for (int32_t read; (read = ioStream.Read(buffer, sizeof buffer)) > 0;)
            data.append(buffer, size_t(read));
        return data;
    });
}

bool NeedsQuotes(const std::string& iItem)
{
    // An empty item must be quoted or it would get lost: a list of one empty item gives "" in
    // quotes, which SetCommaText reads back as one item, while an empty text gives none.
    if (iItem.empty())
        return true;
    // The unsigned type matters: as signed chars the bytes of UTF-8 letters would be negative and
    // count as blanks.
    for (unsigned char c : iItem)
        if (c <= ' ' || c == ',' || c == '"')
            return true;
    return false;
}

} // namespace

void ThrowListIndexError(int64_t iIndex)
{
    ThrowScript(StandardClasses().Exception, "List index out of bounds (" + std::to_string(iIndex) + ")");
}

// --- Streams ---------------------------------------------------------------------------

TNativeRef TScriptStream::CreateMemory()
{
    auto memory = std::make_unique<TMemoryStream>();
    // The pointer is taken before the move because the order in which arguments are evaluated is
    // not fixed; calling get() beside std::move could yield null.
    TMemoryStream* raw = memory.get();
    return TNativeRef(new TScriptStream(std::move(memory), raw));
}

TNativeRef TScriptStream::CreateFile(const std::string& iFileName, uint16_t iMode)
{
    // The null second argument marks the object as a file stream. SetSize and GetFileName rely on
    // that when they cast fStream to TFileStream.
    return Guarded([&] { return TNativeRef(new TScriptStream(std::make_unique<TFileStream>(ScriptPath(iFileName), iMode), nullptr)); });
}

const TScriptMethodTable* TScriptStream::FindInterface(const std::string& iGuid) const
{
    // One class serves both script types, so fMemory decides which interfaces the object answers.
    return fMemory ? cls::TMemoryStreamFind<TScriptStream>(iGuid) : cls::TFileStreamFind<TScriptStream>(iGuid);
}

TMemoryStream& TScriptStream::Memory()
{
    // The memory-only methods reach the stream through here, so calling them on a file stream
    // raises a script exception instead of using a null pointer.
    if (!fMemory)
        ThrowScript(StandardClasses().Exception, "The stream is not a memory stream");
    return *fMemory;
}

int TScriptStream::Read(std::string& ioBuffer, int iCount)
{
    CheckCount(iCount);
    // The bytes go to a local string first, so a failing read leaves the script's buffer as it
    // was. Afterwards the buffer is exactly as long as what was read: asking for 10 bytes with 4
    // left gives a length of 4.
    std::string data(size_t(iCount), '\0');
    int read = Guarded([&] { return fStream->Read(data.data(), iCount); });
    data.resize(size_t(std::max(read, 0)));
    ioBuffer = std::move(data);
    return int(ioBuffer.size());
}

int TScriptStream::Write(const std::string& iBuffer, int iCount)
{
    CheckCount(iCount);
    // Never reads past the buffer: a count of 10 with a buffer of 3 bytes writes at most 3. The
    // caller learns this only from the result, while WriteBuffer raises an exception.
    int count = std::min(iCount, int(std::min<size_t>(iBuffer.size(), INT32_MAX)));
    return Guarded([&] { return fStream->Write(iBuffer.data(), count); });
}

int64_t TScriptStream::Seek(int64_t iOffset, TSeekOrigin iOrigin)
{
    // Origins beyond the last known one are refused before they reach the core stream.
    if (iOrigin > soEnd)
        ThrowScript(StandardClasses().Exception, "Invalid seek origin");
    return Guarded([&] { return fStream->Seek(iOffset, iOrigin); });
}

void TScriptStream::ReadBuffer(std::string& ioBuffer, int iCount)
{
    // On a short read the exception comes after the fact: the buffer already holds the shorter
    // data and the position has moved.
    if (Read(ioBuffer, iCount) != iCount)
        ThrowScript(StandardClasses().Exception, "Stream read error");
}

void TScriptStream::WriteBuffer(const std::string& iBuffer, int iCount)
{
    CheckCount(iCount);
    // Checked before anything is written, so a buffer that is too short leaves the stream
    // untouched.
    if (size_t(iCount) > iBuffer.size())
        ThrowScript(StandardClasses().Exception, "Stream write error");
    WriteAll(*fStream, iBuffer.substr(0, size_t(iCount)));
}

int64_t TScriptStream::CopyFrom(const TNativeRef& iSource, int64_t iCount)
{
    // The data is collected completely before the first write, so a stream can be copied into
    // itself. With a source of 5 bytes at position 3, a count of 0 copies all 5 and leaves the
    // source at 3; a count of 2 copies the last two and leaves it at 5.
    TScriptStream& source = ScriptStreamOf(iSource);
    // A count of 0 copies the whole source from its beginning.
    std::string data;
    if (iCount == 0) {
        data = source.Content();
    } else {
        // ReadBuffer takes an int, so a larger count must be refused before the cast. A source
        // with fewer bytes than asked raises there, with nothing written here.
        if (iCount < 0 || iCount > INT32_MAX)
            ThrowScript(StandardClasses().Exception, "Invalid byte count " + std::to_string(iCount));
        source.ReadBuffer(data, int(iCount));
    }
    WriteAll(*fStream, data);
    return int64_t(data.size());
}

int64_t TScriptStream::GetPosition()
{
    return Guarded([&] { return fStream->GetPosition(); });
}

void TScriptStream::SetPosition(int64_t iValue)
{
    Guarded([&] { fStream->SetPosition(iValue); });
}

int64_t TScriptStream::GetSize()
{
    return Guarded([&] { return fStream->GetSize(); });
}

void TScriptStream::SetSize(int64_t iValue)
{
    if (iValue < 0)
        ThrowScript(StandardClasses().Exception, "Invalid stream size");
    if (fMemory) {
        Guarded([&] { fMemory->SetSize(iValue); });
        return;
    }
    Guarded([&] {
        // The file is resized by its name, not through the open stream. The cast to unsigned needs
        // the test for negative sizes above.
        std::filesystem::resize_file(static_cast<TFileStream&>(*fStream).GetFileName(), uintmax_t(iValue));
        // Shrinking must not leave the position behind the end: at position 80, a new size of 50
        // moves it to 50.
        if (fStream->GetPosition() > iValue)
            fStream->SetPosition(iValue);
    });
}

void TScriptStream::Clear()
{
    // Back to the start too: a write after Clear must not leave a gap of zeros.
    Guarded([&] {
        Memory().SetSize(0);
        Memory().SetPosition(0);
    });
}

void TScriptStream::LoadFromStream(const TNativeRef& iStream)
{
    TScriptStream& source = ScriptStreamOf(iStream);
    // Asked for before the source is rewound, so calling this on a file stream fails without
    // moving the source.
    TMemoryStream& memory = Memory();
    Guarded([&] {
        // The source is read from its beginning whatever its position was, and that position is
        // not restored.
        source.Stream().SetPosition(0);
        memory.LoadFromStream(source.Stream());
    });
}

void TScriptStream::SaveToStream(const TNativeRef& iStream)
{
    // The whole content goes to the target's current position, not to its beginning.
    WriteAll(ScriptStreamOf(iStream).Stream(), Content());
}

void TScriptStream::LoadFromFile(const std::string& iFileName)
{
    // The file is read before the memory is touched, so a file that cannot be read leaves the old
    // content in place.
    std::string data = ReadWholeFile(iFileName);
    TMemoryStream& memory = Memory();
    Guarded([&] {
        memory.SetSize(0);
        memory.Write(data.data(), int32_t(data.size()));
        // The write left the position at the end; the script expects to read from the start.
        memory.SetPosition(0);
    });
}

void TScriptStream::SaveToFile(const std::string& iFileName)
{
    WriteWholeFile(iFileName, Content());
}

std::string TScriptStream::GetFileName()
{
    // A memory stream has no file and answers an empty name.
    return fMemory ? std::string() : static_cast<TFileStream&>(*fStream).GetFileName();
}

std::string TScriptStream::Content()
{
    // Uses only calls common to both kinds of stream, so SaveToStream and SaveToFile work for file
    // streams too.
    int64_t position = GetPosition();
    SetPosition(0);
    std::string data = ReadRest(*fStream);
    SetPosition(position);
    return data;
}

TScriptStream& ScriptStreamOf(const TNativeRef& iStream)
{
    // The cast gives null both for nil and for a foreign object; the message below tells the two
    // apart.
    auto* stream = dynamic_cast<TScriptStream*>(iStream.Get());
    if (!stream)
        ThrowScript(StandardClasses().Exception, iStream ? "The object is not a stream of this program" : "The stream is nil");
    return *stream;
}

// --- String lists ----------------------------------------------------------------------

TNativeRef TScriptStringList::Create()
{
    return TNativeRef(new TScriptStringList);
}

const TScriptMethodTable* TScriptStringList::FindInterface(const std::string& iGuid) const
{
    return cls::TStringListFind<TScriptStringList>(iGuid);
}

void TScriptStringList::CheckIndex(int64_t iIndex, size_t iLimit) const
{
    // The negative test comes first because the cast would turn -1 into a huge number. The limit
    // is exclusive: with 3 items Get accepts 0 to 2, while Insert passes size + 1 and accepts 3 as
    // well, which appends.
    if (iIndex < 0 || size_t(iIndex) >= iLimit)
        ThrowListIndexError(iIndex);
}

std::string TScriptStringList::Get(int iIndex)
{
    CheckIndex(iIndex, fItems.size());
    return fItems[size_t(iIndex)];
}

void TScriptStringList::Put(int iIndex, const std::string& iValue)
{
    // Replacing a text in place could break the order that the binary search in Find depends on.
    if (fSorted)
        ThrowScript(StandardClasses().Exception, "Operation not allowed on sorted list");
    CheckIndex(iIndex, fItems.size());
    fItems[size_t(iIndex)] = iValue;
}

int TScriptStringList::Add(const std::string& iValue)
{
    if (!fSorted) {
        fItems.push_back(iValue);
        return int(fItems.size()) - 1;
    }
    // A sorted list keeps one of each text: adding one it has answers the one it has.
    int index = 0;
    // When the text is absent, Find leaves the place where it belongs in index: adding "b" to "a",
    // "c" gets 1 and is inserted between them.
    if (Find(iValue, index))
        return index;
    fItems.insert(fItems.begin() + index, iValue);
    return index;
}

void TScriptStringList::Insert(int iIndex, const std::string& iValue)
{
    if (fSorted)
        ThrowScript(StandardClasses().Exception, "Operation not allowed on sorted list");
    CheckIndex(iIndex, fItems.size() + 1);
    fItems.insert(fItems.begin() + iIndex, iValue);
}

void TScriptStringList::Delete(int iIndex)
{
    // Allowed on sorted lists too, since removing an item keeps the others in order.
    CheckIndex(iIndex, fItems.size());
    fItems.erase(fItems.begin() + iIndex);
}

void TScriptStringList::Exchange(int iIndex1, int iIndex2)
{
    CheckIndex(iIndex1, fItems.size());
    CheckIndex(iIndex2, fItems.size());
    std::swap(fItems[size_t(iIndex1)], fItems[size_t(iIndex2)]);
}

int TScriptStringList::IndexOf(const std::string& iValue)
{
    // Searches from the front even in a sorted list and returns the first match.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (SameText(fItems[i], iValue))
            return int(i);
    return -1;
}

int TScriptStringList::IndexOfName(const std::string& iName)
{
    for (size_t i = 0; i < fItems.size(); ++i) {
        size_t equals = fItems[i].find('=');
        // The name is the part before the first equals sign, so "a=b=c" has the name "a"; items
        // without the sign are passed over.
        if (equals != std::string::npos && SameText(std::string_view(fItems[i]).substr(0, equals), iName))
            return int(i);
    }
    return -1;
}

std::string TScriptStringList::GetText()
{
    std::string text;
    // The last item gets a line end too. SetText takes it as the end of that item, not as the
    // start of an empty one.
    for (const std::string& item : fItems)
        text += item + "\n";
    return text;
}

void TScriptStringList::SetText(const std::string& iValue)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < iValue.size()) {
        size_t end = iValue.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            items.push_back(iValue.substr(start));
            break;
        }
        items.push_back(iValue.substr(start, end - start));
        // A CR LF pair counts as one line end, a lone CR or LF as one each: "a", CR LF, LF, "b"
        // gives "a", an empty item and "b".
        start = end + (iValue[end] == '\r' && end + 1 < iValue.size() && iValue[end + 1] == '\n' ? 2 : 1);
    }
    fItems.clear();
    // Adding through Add lets a sorted list order the lines and drop repeated texts, so it may end
    // up with fewer items than there were lines.
    for (std::string& item : items)
        Add(item);
}

std::string TScriptStringList::GetCommaText()
{
    std::string text;
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (i)
            text += ',';
        const std::string& item = fItems[i];
        if (!NeedsQuotes(item)) {
            text += item;
            continue;
        }
        text += '"';
        // A quote inside a quoted item is doubled, so that SetCommaText can tell it from the
        // closing one: the item 5" wide becomes "5"" wide".
        for (char c : item)
            text += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += '"';
    }
    return text;
}

void TScriptStringList::SetCommaText(const std::string& iValue)
{
    // Items are separated by commas or by blanks; a quoted item keeps both, with "" for a quote.
    std::vector<std::string> items;
    size_t i = 0, n = iValue.size();
    auto skipBlanks = [&] {
        while (i < n && (unsigned char)iValue[i] <= ' ')
            ++i;
    };
    skipBlanks();
    // Each pass begins at a character that is not blank and consumes either an item or a comma, so
    // the loop ends. The text a, b ,,c gives "a", "b", an empty item and "c".
    while (i < n) {
        std::string item;
        if (iValue[i] == '"') {
            ++i;
            // A quoted item without a closing quote runs to the end of the text.
            while (i < n) {
                if (iValue[i] == '"') {
                    if (i + 1 < n && iValue[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += iValue[i++];
            }
        } else {
            // Quotes matter only at the start of an item; inside an unquoted one they are ordinary
            // characters.
            while (i < n && iValue[i] != ',' && (unsigned char)iValue[i] > ' ')
                item += iValue[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && iValue[i] == ',') {
            ++i;
            skipBlanks();
            if (i == n)
                items.emplace_back(); // a trailing comma ends with an empty item
        }
    }
    fItems.clear();
    for (std::string& item : items)
        Add(item);
}

std::string TScriptStringList::GetName(int iIndex)
{
    // Get checks the index, so a bad one raises, while an item without an equals sign has an empty
    // name.
    std::string item = Get(iIndex);
    size_t equals = item.find('=');
    return equals == std::string::npos ? std::string() : item.substr(0, equals);
}

std::string TScriptStringList::GetValue(const std::string& iName)
{
    int index = IndexOfName(iName);
    // IndexOfName returns only items with an equals sign, so find succeeds here. Everything after
    // the first sign is the value: "a=b=c" gives "b=c". A missing name and an empty value look the
    // same to the caller.
    return index < 0 ? std::string() : fItems[size_t(index)].substr(fItems[size_t(index)].find('=') + 1);
}

void TScriptStringList::SetValue(const std::string& iName, const std::string& iValue)
{
    int index = IndexOfName(iName);
    // Setting an empty value removes the item, so this method never stores "name=".
    if (iValue.empty()) {
        if (index >= 0)
            fItems.erase(fItems.begin() + index);
    } else if (index >= 0 && !fSorted) {
        fItems[size_t(index)] = iName + "=" + iValue;
    } else {
        // In a sorted list the changed text may belong elsewhere, so the old item is removed and
        // the new one goes through Add.
        if (index >= 0)
            fItems.erase(fItems.begin() + index);
        Add(iName + "=" + iValue);
    }
}

void TScriptStringList::Assign(const TNativeRef& iSource)
{
    // Copied before the clear, since the source may be this very list. The source's sorted setting
    // is not taken over.
    std::vector<std::string> items = ScriptStringsOf(iSource).Items();
    fItems.clear();
    for (std::string& item : items)
        Add(item);
}

void TScriptStringList::AddStrings(const TNativeRef& iStrings)
{
    // The copy lets a list be added to itself; otherwise the loop would walk a vector that grows
    // under it.
    std::vector<std::string> items = ScriptStringsOf(iStrings).Items();
    for (std::string& item : items)
        Add(item);
}

void TScriptStringList::LoadFromFile(const std::string& iFileName)
{
    // The file is read in full before SetText clears anything, so a failed read keeps the old
    // items.
    SetText(ReadWholeFile(iFileName));
}

void TScriptStringList::SaveToFile(const std::string& iFileName)
{
    WriteWholeFile(iFileName, GetText());
}

void TScriptStringList::LoadFromStream(const TNativeRef& iStream)
{
    // Reads from the stream's current position; a script that has just written the stream must
    // rewind it first.
    SetText(ReadRest(ScriptStreamOf(iStream).Stream()));
}

void TScriptStringList::SaveToStream(const TNativeRef& iStream)
{
    WriteAll(ScriptStreamOf(iStream).Stream(), GetText());
}

void TScriptStringList::Sort()
{
    // Items that compare equal keep their order. This sorts once and does not set fSorted, so
    // later additions to an unsorted list still go to the end.
    std::stable_sort(fItems.begin(), fItems.end(), [](const std::string& a, const std::string& b) { return CompareTextIgnoreCase(a, b) < 0; });
}

void TScriptStringList::SetSorted(bool iValue)
{
    // Only the change from unsorted to sorted does work. The sort must come first because
    // std::unique removes only neighbours; it keeps the first of each run. Switching off leaves
    // the items as they are.
    if (iValue && !fSorted) {
        Sort();
        // A sorted list keeps one of each text.
        fItems.erase(std::unique(fItems.begin(), fItems.end(), [](const std::string& a, const std::string& b) { return SameText(a, b); }),
                     fItems.end());
    }
    fSorted = iValue;
}

bool TScriptStringList::Find(const std::string& iValue, int& oIndex)
{
    // In an unsorted list the index is -1 when the text is absent. In a sorted one it is the place
    // to insert it, possibly one past the end, so callers must look at the result and not at the
    // index.
    if (!fSorted) {
        oIndex = IndexOf(iValue);
        return oIndex >= 0;
    }
    auto found = std::lower_bound(fItems.begin(), fItems.end(), iValue,
                                  [](const std::string& a, const std::string& b) { return CompareTextIgnoreCase(a, b) < 0; });
    oIndex = int(found - fItems.begin());
    return found != fItems.end() && SameText(*found, iValue);
}

TScriptStringList& ScriptStringsOf(const TNativeRef& iStrings)
{
    // As in ScriptStreamOf, nil and foreign objects both give null here.
    auto* strings = dynamic_cast<TScriptStringList*>(iStrings.Get());
    if (!strings)
        ThrowScript(StandardClasses().Exception, iStrings ? "The object is not a string list of this program" : "The string list is nil");
    return *strings;
}

// --- Fonts -----------------------------------------------------------------------------

TNativeRef TScriptFont::Create()
{
    return TNativeRef(new TScriptFont);
}

const TScriptMethodTable* TScriptFont::FindInterface(const std::string& iGuid) const
{
    return cls::TFontFind<TScriptFont>(iGuid);
}

// --- The import ------------------------------------------------------------------------

namespace {

template <auto Constructor, class TSignature>
bool AddConstructor(TScriptEngine& ioEngine, const char* iType, const char* iDeclaration)
{
    // The constructor is a template argument, so the lambda needs no captures. The null object
    // pointer is there because a static function has no instance, and the null signature pointer
    // only carries its type.
    return ioEngine.AddConstructor(iType, iDeclaration,
                                   [](TNativeArgs& ioArgs) { binding::Call<Constructor>(static_cast<void*>(nullptr), ioArgs, static_cast<TSignature*>(nullptr)); });
}

} // namespace

void AddClassesLibrary(TScriptEngine& ioEngine)
{
    namespace b = binding;
    // The types are declared before the constructors that name them. Each signature must agree
    // with its declaration text: the unsigned 16-bit parameter of CreateFile is the Word called
    // Mode.
    cls::Declare(ioEngine);
    AddConstructor<&TScriptStringList::Create, b::Signature<b::Interface>>(ioEngine, "TStringList", "function Create: TStringList");
    AddConstructor<&TScriptStream::CreateMemory, b::Signature<b::Interface>>(ioEngine, "TMemoryStream", "function Create: TMemoryStream");
    AddConstructor<&TScriptStream::CreateFile,
                   b::Signature<b::Interface, b::Param<TParamMode::Value, b::Str>, b::Param<TParamMode::Value, b::Int<16, false>>>>(
        ioEngine, "TFileStream", "function Create(const FileName: string; Mode: Word): TFileStream");
    AddConstructor<&TScriptFont::Create, b::Signature<b::Interface>>(ioEngine, "TFont", "function Create: TFont");
}

} // namespace korvandi
