/*
 * Forwards IStrings calls to a list that belongs to another object, through two templates: Read
 * takes the read lock and returns a fallback once detached, Change takes the write lock and edits
 * inside the owner's update bracket. Both test the list pointer only after locking, so Detach,
 * which clears it under the write lock, cannot fall in the middle of a call. List and owner are
 * plain pointers, so Detach has to come before either goes; the view keeps its own reference to
 * the lock.
 */
#include "playlist/string_list_ex_view.h"

namespace korvandi {

TRef<TStringListExView> TStringListExView::Create(TStringListEx& iList, IUpdateObject& iOwner,
                                                  TRef<IMutex> iLock) {
    return MakeRef<TStringListExView>(iList, iOwner, std::move(iLock));
}

void TStringListExView::Detach() {
    // Taking the write lock waits for calls in progress on other threads; later ones find null and
    // do nothing.
    TWriteLock lock(*fLock);
    fList = nullptr;
    fOwner = nullptr;
}

// The fallback defaults to a value-initialized result, so a detached view gives 0, false or an
// empty string unless the caller passes something else. The plain auto return type hands back a
// value, made before the lock is released.
template <class F>
auto TStringListExView::Read(F&& iRead, decltype(iRead(std::declval<const TStringList&>())) iDetached) {
    TReadLock lock(*fLock);
    if (!fList) return iDetached;
    return iRead(fList->Strings());
}

template <class F> void TStringListExView::Change(F&& iChange) {
    TWriteLock lock(*fLock);
    // Detach clears both pointers together, so this one test also covers fOwner below.
    if (!fList) return;
    fOwner->BeginUpdate();
    // The bracket has to close when the edit throws too, or the owner would be left inside an open
    // update.
    try {
        iChange(*fList);
    } catch (...) {
        fOwner->EndUpdate();
        throw;
    }
    fOwner->EndUpdate();
}

int TStringListExView::GetCount() {
    return Read([](const TStringList& s) { return s.Count(); });
}
std::string TStringListExView::GetItem(int iIndex) {
    return Read([&](const TStringList& s) { return s.Item(iIndex); });
}
void TStringListExView::SetItem(int iIndex, const std::string& iValue) {
    Change([&](TStringListEx& s) { s.SetItem(iIndex, iValue); });
}
void TStringListExView::Delete(int iIndex) {
    Change([&](TStringListEx& s) { s.Delete(iIndex); });
}
void TStringListExView::Clear() {
    Change([](TStringListEx& s) { s.Clear(); });
}
void TStringListExView::Assign(IStrings* iValue) {
    if (iValue == static_cast<IStrings*>(this)) return;
    // Copied before the write lock is taken, so the source is not read while this lock is held. It
    // also keeps the items when iValue is another view of the same list, which Clear would
    // otherwise empty first.
    const TStringList copy = CopyStrings(iValue);
    Change([&](TStringListEx& s) {
        // The list's own bracket joins the clear and the adds into one OnChanging and one
        // OnChange; three items would otherwise fire four pairs.
        s.BeginUpdate();
        s.Clear();
        for (int i = 0; i < copy.Count(); ++i)
            s.Add(copy.Item(i), copy.Data(i));
        s.EndUpdate();
    });
}
void TStringListExView::Add(const std::string& iValue) {
    Change([&](TStringListEx& s) { s.Add(iValue); });
}
void TStringListExView::AddObject(const std::string& iValue, uint32_t iData) {
    Change([&](TStringListEx& s) { s.Add(iValue, iData); });
}
void TStringListExView::AddStrings(IStrings* iValues) {
    // Looping over a copy fixes the number of items: a list added to itself runs over its original
    // items instead of chasing a growing count.
    const TStringList copy = CopyStrings(iValues);
    Change([&](TStringListEx& s) {
        s.BeginUpdate();
        for (int i = 0; i < copy.Count(); ++i)
            s.Add(copy.Item(i), copy.Data(i));
        s.EndUpdate();
    });
}
void TStringListExView::Insert(int iIndex, const std::string& iValue) {
    Change([&](TStringListEx& s) { s.Insert(iIndex, iValue); });
}
std::string TStringListExView::GetValue(const std::string& iKey) {
    return Read([&](const TStringList& s) { return s.Value(iKey); });
}
void TStringListExView::SetValue(const std::string& iKey, const std::string& iValue) {
    Change([&](TStringListEx& s) { s.SetValue(iKey, iValue); });
}
std::string TStringListExView::GetValueFromIndex(int iIndex) {
    return Read([&](const TStringList& s) { return s.ValueFromIndex(iIndex); });
}
std::string TStringListExView::GetName(int iIndex) {
    return Read([&](const TStringList& s) { return s.Name(iIndex); });
}
int TStringListExView::IndexOf(const std::string& iValue) {
    // The default fallback of 0 would name the first item, so a detached view has to answer -1.
    return Read([&](const TStringList& s) { return s.IndexOf(iValue); }, -1);
}
int TStringListExView::IndexOfName(const std::string& iValue) {
    return Read([&](const TStringList& s) { return s.IndexOfName(iValue); }, -1);
}
bool TStringListExView::GetSorted() {
    return Read([](const TStringList& s) { return s.Sorted(); });
}
void TStringListExView::SetSorted(bool iValue) {
    Change([&](TStringListEx& s) { s.SetSorted(iValue); });
}
TRef<IStrings> TStringListExView::Clone() {
    // Passes an explicit fallback so that a detached view clones to an empty list instead of a
    // null reference.
    return Read([](const TStringList& s) { return TRef<IStrings>(TStringsAdapter::CreateCopy(s)); },
                TRef<IStrings>(TStringsAdapter::CreateEmpty()));
}
std::string TStringListExView::GetText() {
    return Read([](const TStringList& s) { return s.Text(); });
}
void TStringListExView::SetText(const std::string& iValue) {
    Change([&](TStringListEx& s) { s.SetText(iValue); });
}
std::string TStringListExView::GetCommaText() {
    return Read([](const TStringList& s) { return s.CommaText(); });
}
void TStringListExView::SetCommaText(const std::string& iValue) {
    Change([&](TStringListEx& s) { s.SetCommaText(iValue); });
}
uint32_t TStringListExView::GetData(int iIndex) {
    return Read([&](const TStringList& s) { return s.Data(iIndex); });
}
void TStringListExView::LoadFromFile(const std::string& iFilename) {
    Change([&](TStringListEx& s) { s.LoadFromFile(iFilename); });
}
void TStringListExView::SaveToFile(const std::string& iFilename) {
    // Read does not fit here, as its fallback parameter would have the type void. A detached view
    // writes no file.
    TReadLock lock(*fLock);
    if (fList) fList->SaveToFile(iFilename);
}

} // namespace korvandi
