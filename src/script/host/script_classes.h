#pragma once

// The class library objects of scripts: string lists, memory and file
// streams, fonts. Scripts make them by their constructors (TStringList.Create
// ...) and hold them through the interfaces of Classes.pas; native code takes
// them from those interfaces with ScriptStreamOf and ScriptStringsOf.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/stream.h"
#include "script/script_binding.h"

namespace korvandi {

// Raises the script exception for an index outside a list.
[[noreturn]] void ThrowListIndexError(int64_t iIndex);

// A memory or file stream of the core behind the script's TStream.
class TScriptStream final : public TNativeObject {
public:
    static TNativeRef CreateMemory();
    // iMode: fmCreate, or fmOpenRead, fmOpenWrite or fmOpenReadWrite with a share mode.
    static TNativeRef CreateFile(const std::string& iFileName, uint16_t iMode);
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TStream& Stream() { return *fStream; }

    int Read(std::string& ioBuffer, int iCount);
    int Write(const std::string& iBuffer, int iCount);
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin);
    void ReadBuffer(std::string& ioBuffer, int iCount);
    void WriteBuffer(const std::string& iBuffer, int iCount);
    int64_t CopyFrom(const TNativeRef& iSource, int64_t iCount);
    int64_t GetPosition();
    void SetPosition(int64_t iValue);
    int64_t GetSize();
    void SetSize(int64_t iValue);
    void Free() {}

    // TMemoryStream
    void Clear();
    void LoadFromStream(const TNativeRef& iStream);
    void SaveToStream(const TNativeRef& iStream);
    void LoadFromFile(const std::string& iFileName);
    void SaveToFile(const std::string& iFileName);

    // TFileStream
    std::string GetFileName();

    // The whole content from the beginning; the position is left unchanged.
    std::string Content();

private:
    explicit TScriptStream(std::unique_ptr<TStream> iStream, TMemoryStream* iMemory)
        : fStream(std::move(iStream)), fMemory(iMemory) {}
    TMemoryStream& Memory();
    std::unique_ptr<TStream> fStream;
    TMemoryStream* fMemory; // null for a file
};

class TScriptStringList final : public TNativeObject {
public:
    static TNativeRef Create();
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;

    int GetCount() { return int(fItems.size()); }
    std::string Get(int iIndex);
    void Put(int iIndex, const std::string& iValue);
    int Add(const std::string& iValue);
    void Append(const std::string& iValue) { Add(iValue); }
    void Insert(int iIndex, const std::string& iValue);
    void Delete(int iIndex);
    void Exchange(int iIndex1, int iIndex2);
    void Clear() { fItems.clear(); }
    int IndexOf(const std::string& iValue);
    int IndexOfName(const std::string& iName);
    std::string GetText();
    void SetText(const std::string& iValue);
    std::string GetCommaText();
    void SetCommaText(const std::string& iValue);
    std::string GetName(int iIndex);
    std::string GetValue(const std::string& iName);
    void SetValue(const std::string& iName, const std::string& iValue);
    void Assign(const TNativeRef& iSource);
    void AddStrings(const TNativeRef& iStrings);
    void LoadFromFile(const std::string& iFileName);
    void SaveToFile(const std::string& iFileName);
    void LoadFromStream(const TNativeRef& iStream);
    void SaveToStream(const TNativeRef& iStream);
    void Free() {}

    void Sort();
    bool GetSorted() { return fSorted; }
    void SetSorted(bool iValue);
    bool Find(const std::string& iValue, int& oIndex);

    const std::vector<std::string>& Items() const { return fItems; }

private:
    std::vector<std::string> fItems;
    bool fSorted = false;
    void CheckIndex(int64_t iIndex, size_t iLimit) const;
};

class TScriptFont final : public TNativeObject {
public:
    static TNativeRef Create();
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetName() { return fName; }
    void SetName(const std::string& iValue) { fName = iValue; }
    int GetSize() { return fSize; }
    void SetSize(int iValue) { fSize = iValue; }
    int GetColor() { return fColor; }
    void SetColor(int iValue) { fColor = iValue; }
    int GetStyle() { return fStyle; }
    void SetStyle(int iValue) { fStyle = iValue; }

private:
    std::string fName = "Sans Serif";
    int fSize = 10;
    int fColor = 0;
    int fStyle = 0;
};

// The stream behind a TStream value: raises a script exception for nil and
// for objects that are not streams of this import.
TScriptStream& ScriptStreamOf(const TNativeRef& iStream);
// The string list behind a TStrings value, likewise.
TScriptStringList& ScriptStringsOf(const TNativeRef& iStrings);

// Declares the types and constructors of Classes.pas.
void AddClassesLibrary(TScriptEngine& ioEngine);

} // namespace korvandi
