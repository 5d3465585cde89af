/*
 * Puts a lock around a string list so that it can be shared through IStrings. Calls go through
 * Read or Change, which hold the read or write lock while a lambda works on the list, and
 * exceptions from the list pass on after the lock is released. fStrings is the list worked on in
 * either case; fOwnList is set only when the adapter owns that list, and it also decides whether
 * sorting is available. Callers can hold the lock over several calls with BeginRead and
 * BeginWrite, as CopyStrings does.
 */
#include "core/base/strings_adapter.h"

namespace korvandi {

TStringsAdapter::TStringsAdapter(TStringList* iList, std::unique_ptr<TStringList> iOwnList,
                                 TRef<IMutex> iLock)
    : fLock(iLock ? std::move(iLock) : TMutex::Create()), fStrings(iList), fOwnList(std::move(iOwnList)) {}

TStringsAdapter::~TStringsAdapter() = default;

TRef<TStringsAdapter> TStringsAdapter::Create(TStringList& iList, TRef<IMutex> iLock) {
    return MakeRef<TStringsAdapter>(&iList, nullptr, std::move(iLock));
}

TRef<TStringsAdapter> TStringsAdapter::CreateEmpty() {
    auto own = std::make_unique<TStringList>();
    // Taken before the move, which leaves own empty.
    TStringList* list = own.get();
    return MakeRef<TStringsAdapter>(list, std::move(own), nullptr);
}

// The new list is unsorted, so Add appends: order and repeated texts survive, but the sorted
// setting is not carried over.
TRef<TStringsAdapter> TStringsAdapter::CreateCopy(const TStringList& iList) {
    auto own = std::make_unique<TStringList>();
    for (const auto& entry : iList.Entries())
        own->Add(entry.Text, entry.Data);
    TStringList* list = own.get();
    return MakeRef<TStringsAdapter>(list, std::move(own), nullptr);
}

// The plain auto return type makes the result a value. It is built before the lock is released, so
// no reference into the list gets out.
template <class F> auto TStringsAdapter::Read(F&& iOperation) {
    TReadLock lock(*fLock);
    return iOperation(*fStrings);
}

// As Read, but under the write lock. Assign comes here a second time through AddStrings, so the
// lock must let a thread that holds it for writing enter again.
template <class F> auto TStringsAdapter::Change(F&& iOperation) {
    TWriteLock lock(*fLock);
    return iOperation(*fStrings);
}

int TStringsAdapter::GetCount() {
    return Read([](TStringList& s) { return s.Count(); });
}
std::string TStringsAdapter::GetItem(int iIndex) {
    return Read([&](TStringList& s) { return s.Item(iIndex); });
}
void TStringsAdapter::SetItem(int iIndex, const std::string& iValue) {
    Change([&](TStringList& s) { s.SetItem(iIndex, iValue); });
}
void TStringsAdapter::Delete(int iIndex) {
    Change([&](TStringList& s) { s.Delete(iIndex); });
}
void TStringsAdapter::Clear() {
    Change([](TStringList& s) { s.Clear(); });
}

// The outer Change keeps clearing and refilling one step for other threads. A null iValue just
// leaves the list empty, as AddStrings returns at once.
void TStringsAdapter::Assign(IStrings* iValue) {
    // Assigning a list to itself would clear it first and lose every entry.
    if (iValue == static_cast<IStrings*>(this)) return;
    Change([&](TStringList& s) {
        s.Clear();
        AddStrings(iValue);
    });
}

void TStringsAdapter::Add(const std::string& iValue) {
    Change([&](TStringList& s) { s.Add(iValue); });
}
void TStringsAdapter::AddObject(const std::string& iValue, uint32_t iData) {
    Change([&](TStringList& s) { s.Add(iValue, iData); });
}

// Entries are added one by one with their data values, so a sorted list puts each in its place and
// skips texts it already holds.
void TStringsAdapter::AddStrings(IStrings* iValues) {
    if (!iValues) return;
    Change([&](TStringList& s) {
        // Copied first, so adding a list to itself doubles it.
        const TStringList copy = CopyStrings(iValues);
        for (int i = 0; i < copy.Count(); ++i)
            s.Add(copy.Item(i), copy.Data(i));
    });
}

TStringList CopyStrings(IStrings* iValues) {
    TStringList result;
    if (!iValues) return result;
    // Held over the whole loop, so the count stays valid while the entries are fetched. It stands
    // before the try because EndRead must only follow a BeginRead that succeeded.
    iValues->BeginRead();
    try {
        const int count = iValues->GetCount();
        for (int i = 0; i < count; ++i)
            result.Add(iValues->GetItem(i), iValues->GetData(i));
    } catch (...) {
        // The lock has no guard object here, so an exception has to release it by hand before
        // passing on.
        iValues->EndRead();
        throw;
    }
    iValues->EndRead();
    return result;
}

// Throws when the list is sorted, which can also be the case for a wrapped list whose GetSorted
// answers false.
void TStringsAdapter::Insert(int iIndex, const std::string& iValue) {
    Change([&](TStringList& s) { s.Insert(iIndex, iValue); });
}
std::string TStringsAdapter::GetValue(const std::string& iKey) {
    return Read([&](TStringList& s) { return s.Value(iKey); });
}
void TStringsAdapter::SetValue(const std::string& iKey, const std::string& iValue) {
    Change([&](TStringList& s) { s.SetValue(iKey, iValue); });
}
std::string TStringsAdapter::GetValueFromIndex(int iIndex) {
    return Read([&](TStringList& s) { return s.ValueFromIndex(iIndex); });
}
std::string TStringsAdapter::GetName(int iIndex) {
    return Read([&](TStringList& s) { return s.Name(iIndex); });
}
int TStringsAdapter::IndexOf(const std::string& iValue) {
    return Read([&](TStringList& s) { return s.IndexOf(iValue); });
}
int TStringsAdapter::IndexOfName(const std::string& iValue) {
    return Read([&](TStringList& s) { return s.IndexOfName(iValue); });
}
// A wrapped list answers false whatever its own setting is.
bool TStringsAdapter::GetSorted() {
    return Read([&](TStringList& s) { return fOwnList && s.Sorted(); });
}
// Ignored without an error for a wrapped list, whose order stays the business of its owner.
void TStringsAdapter::SetSorted(bool iValue) {
    Change([&](TStringList& s) {
        if (fOwnList) s.SetSorted(iValue);
    });
}
// The copy is made under this adapter's read lock but gets a lock and a list of its own, so later
// changes to either do not reach the other.
TRef<IStrings> TStringsAdapter::Clone() {
    return Read([](TStringList& s) { return TRef<IStrings>(CreateCopy(s)); });
}
std::string TStringsAdapter::GetText() {
    return Read([](TStringList& s) { return s.Text(); });
}
void TStringsAdapter::SetText(const std::string& iValue) {
    Change([&](TStringList& s) { s.SetText(iValue); });
}
std::string TStringsAdapter::GetCommaText() {
    return Read([](TStringList& s) { return s.CommaText(); });
}
void TStringsAdapter::SetCommaText(const std::string& iValue) {
    Change([&](TStringList& s) { s.SetCommaText(iValue); });
}
uint32_t TStringsAdapter::GetData(int iIndex) {
    return Read([&](TStringList& s) { return s.Data(iIndex); });
}
// The write lock is held while the file is read, so other users of the lock wait for the disk.
void TStringsAdapter::LoadFromFile(const std::string& iFilename) {
    Change([&](TStringList& s) { s.LoadFromFile(iFilename); });
}
// Needs only the read lock, as saving leaves the list unchanged.
void TStringsAdapter::SaveToFile(const std::string& iFilename) {
    Read([&](TStringList& s) { s.SaveToFile(iFilename); });
}

} // namespace korvandi
