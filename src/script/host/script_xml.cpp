/*
 * Puts the core's XML DOM behind the objects scripts hold. One class serves every node kind: most
 * wrap a DOM node, but an attribute is an owner element plus a name and a fragment is a plain list
 * of nodes, so methods look at the kind first. Text is UTF-16 towards scripts and UTF-8 towards
 * the DOM, and Guarded turns DOM failures into script exceptions. Wrappers are made anew at each
 * access, so sameness is tested on the DOM node. Lists hold fixed items or read their owner node
 * again at every call.
 */
#include "script/host/script_xml.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_bytes.h"
#include "script/host/script_classes.h"
#include "script/host/script_encoding.h"
#include "script/script_folder.h"
#include "script/script_runtime.h"
#include "script_bindings/XMLInterface.h"

namespace korvandi {

namespace xi = bindings::XMLInterface;

namespace {

// Throws the standard Exception class of scripts, so a script can catch it. As it never returns,
// callers such as Guarded and CreateDocType need no return statement after it.
[[noreturn]] void Fail(const std::string& iText)
{
    ThrowScript(StandardClasses().Exception, iText);
}

// Runs a call of the DOM and gives its failure to the script as an exception it can catch.
template <class F>
decltype(auto) Guarded(F&& iCall)
{
    try {
        return iCall();
    } catch (const TScriptThrow&) {
        // A script exception already has its class and text, so it passes unchanged instead of
        // being turned into a new one below.
        throw;
    } catch (const std::exception& error) {
        Fail(error.what());
    }
}

std::string U8(const std::u16string& iText)
{
    return UTF16ToUTF8(iText);
}

std::u16string U16(std::string_view iText)
{
    return UTF8ToUTF16(iText);
}

bool IsNameStart(unsigned char c)
{
    // Every byte from 0x80 up counts as a letter, so names with non-ASCII characters in UTF-8 pass
    // as a whole, without a check of which characters they are.
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

// An XML name: what elements, attributes and processing instructions may be called.
bool ValidName(const std::string& iName)
{
    if (iName.empty() || !IsNameStart((unsigned char)iName[0]))
        return false;
    // The first byte is checked again and passes, as a name start is allowed at every place. So
    // "a-1" is a name, while "1a", "-a" and "a b" are not.
    for (unsigned char c : iName)
        if (!IsNameStart(c) && !std::isdigit(c) && c != '-' && c != '.')
            return false;
    return true;
}

// Offsets of character data count UTF-16 code units, as the DOM does.
void CheckRange(const std::u16string& iData, int iOffset, int iCount)
{
    // The sign is tested before the cast, which would make a negative offset huge. An offset equal
    // to the length is allowed, so text can be inserted at the end. A count may reach past the
    // end, as the string operations cut it there: offset 3 and count 10 in "hello" mean "lo".
    if (iOffset < 0 || size_t(iOffset) > iData.size() || iCount < 0)
        Fail("Index or size is negative or greater than the allowed value");
}

TNativeRef StaticList(std::vector<TNativeRef> iItems)
{
    // A static list has no owner node. It keeps the items found now and does not follow later
    // changes of the document.
    auto* list = new TScriptXmlList(TScriptXmlList::kStatic, {});
    list->Items = std::move(iItems);
    return TNativeRef(list);
}

} // namespace

// --- Nodes -----------------------------------------------------------------------------

TNativeRef TScriptXmlNode::Of(const TRef<IXMLNode>& iNode)
{
    if (!iNode)
        return {};
    // The cast takes the DOM's node type number as the kind, and GetNodeType gives the kind back
    // as that number, so the two enumerations must keep equal values.
    TKind kind = TKind(iNode->GetNodeType());
    // A document wrapper refers to the document itself, any other to its owner document. Argument
    // compares this field to tell whether two nodes belong together.
    TRef<IXMLDocument> document = kind == kDocument ? Supports<IXMLDocument>(iNode) : iNode->GetOwnerDocument();
    // Each call makes a new wrapper, so two wrappers of one node are different objects. Compare
    // nodes with IsSameNode, not by wrapper address, and keep no state in a wrapper that must
    // outlive it.
    return TNativeRef(new TScriptXmlNode(kind, iNode, document));
}

TNativeRef TScriptXmlNode::NewAttribute(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iOwner, std::string iName)
{
    // An attribute has no DOM node here: fNode stays null, and owner and name stand for it.
    // Without an owner it is a loose attribute whose value lives in fDetachedValue.
    auto* node = new TScriptXmlNode(kAttribute, {}, iDocument);
    node->fOwner = iOwner;
    node->fName = std::move(iName);
    return TNativeRef(node);
}

const TScriptMethodTable* TScriptXmlNode::FindInterface(const std::string& iGuid) const
{
    using T = TScriptXmlNode;
    // A node answers the interface of its kind and that interface's ancestors.
    switch (fKind) {
    case kElement: return xi::IXMLElementFind<T, IXMLElement>(iGuid);
    case kAttribute: return xi::IXMLAttrFind<T>(iGuid);
    case kText: return xi::IXMLTextFind<T>(iGuid);
    case kCData: return xi::IXMLCDATASectionFind<T>(iGuid);
    case kComment: return xi::IXMLCommentFind<T>(iGuid);
    case kDocument: return xi::IXMLDocumentFind<T, IXMLDocument>(iGuid);
    case kFragment: return xi::IXMLDocumentFragmentFind<T>(iGuid);
    case kProcessingInstruction: return xi::IXMLProcessingInstructionFind<T>(iGuid);
    default: return xi::IXMLNodeFind<T>(iGuid);
    }
}

void TScriptXmlNode::Need(bool iCondition, const char* iWhat) const
{
    if (!iCondition)
        Fail(std::string("The node does not support this operation: ") + iWhat);
}

// Turns a script's argument into a node wrapper, or raises for nil, for an object of another class
// and for a node of another document, in this order. The result refers to the object iNode holds,
// so it must not be used after that reference is gone.
TScriptXmlNode& TScriptXmlNode::Argument(const TNativeRef& iNode, const char* iWhat) const
{
    if (!iNode)
        Fail(std::string("The node is nil: ") + iWhat);
    auto* node = dynamic_cast<TScriptXmlNode*>(iNode.Get());
    if (!node)
        Fail(std::string("The object is not an XML node of this program: ") + iWhat);
    if (node->fDocument.Get() != fDocument.Get())
        Fail(std::string("The node belongs to another document: ") + iWhat);
    return *node;
}

TRef<IXMLElement> TScriptXmlNode::Element() const
{
    // Null for every other kind, so methods that use the result without a test check for kElement
    // first.
    return fKind == kElement ? Supports<IXMLElement>(fNode) : TRef<IXMLElement>();
}

std::vector<TRef<IXMLNode>> TScriptXmlNode::Children()
{
    // Fragments and attributes must be answered before the last line, as their fNode is null. A
    // fragment's children are its own list, and an attribute shows none, though it has a value.
    if (fKind == kFragment)
        return fFragment;
    if (fKind == kAttribute)
        return {};
    return Guarded([&] { return fNode->GetChildNodes(); });
}

TNativeRef TScriptXmlNode::GetAttributes()
{
    if (fKind != kElement)
        return {};
    // The list refers back to this node and reads the attributes anew at each access, so it shows
    // later changes. Nodes other than elements give nil instead of an empty list.
    return TNativeRef(new TScriptXmlList(TScriptXmlList::kAttributes, TNativeRef(this)));
}

TNativeRef TScriptXmlNode::GetChildNodes()
{
    return TNativeRef(new TScriptXmlList(TScriptXmlList::kChildren, TNativeRef(this)));
}

TNativeRef TScriptXmlNode::GetFirstChild()
{
    std::vector<TRef<IXMLNode>> children = Children();
    return children.empty() ? TNativeRef() : Of(children.front());
}

TNativeRef TScriptXmlNode::GetLastChild()
{
    std::vector<TRef<IXMLNode>> children = Children();
    return children.empty() ? TNativeRef() : Of(children.back());
}

TNativeRef TScriptXmlNode::GetNextSibling()
{
    // Attributes and fragments have no DOM node and therefore no siblings; the same test guards
    // GetPreviousSibling and GetParentNode.
    return fNode ? Of(fNode->GetNextSibling()) : TNativeRef();
}

TNativeRef TScriptXmlNode::GetPreviousSibling()
{
    return fNode ? Of(fNode->GetPreviousSibling()) : TNativeRef();
}

std::u16string TScriptXmlNode::GetNodeName()
{
    switch (fKind) {
    case kAttribute: return U16(fName);
    case kFragment: return u"#document-fragment";
    default: return U16(fNode->GetNodeName());
    }
}

int TScriptXmlNode::GetNodeType()
{
    return fKind;
}

std::u16string TScriptXmlNode::GetNodeValue()
{
    switch (fKind) {
    case kAttribute: return GetValue();
    case kFragment: return {};
    default: return U16(fNode->GetNodeValue());
    }
}

TNativeRef TScriptXmlNode::GetOwnerDocument()
{
    return fKind == kDocument ? TNativeRef() : Of(fDocument);
}

TNativeRef TScriptXmlNode::GetParentNode()
{
    return fNode ? Of(fNode->GetParentNode()) : TNativeRef();
}

void TScriptXmlNode::SetNodeValue(const std::u16string& iValue)
{
    switch (fKind) {
    case kAttribute: SetValue(iValue); break;
    case kText:
    case kCData:
    case kComment:
    case kProcessingInstruction: Guarded([&] { fNode->SetNodeValue(U8(iValue)); }); break;
    default: break; // elements, documents and fragments have no value of their own
    }
}

void TScriptXmlNode::Detach(const TRef<IXMLNode>& iNode)
{
    // A node without a DOM parent is left as it is, so detaching twice does no harm.
    if (TRef<IXMLNode> parent = iNode->GetParentNode())
        Guarded([&] { parent->RemoveChild(iNode); });
}

void TScriptXmlNode::SetParentNode(const TNativeRef& iParent)
{
    Need(fKind != kAttribute && fKind != kDocument && fKind != kFragment, "SetParentNode");
    if (!iParent) {
        Detach(fNode);
        return;
    }
    // The move runs through the new parent's AppendChild, so it gets the same checks of document
    // and kind as any other insertion.
    Argument(iParent, "SetParentNode").AppendChild(TNativeRef(this));
}

// The common path of InsertBefore and AppendChild; a null iBefore appends. A fragment as child
// stands for its nodes, which go in one by one before the same reference and so keep their order:
// x and y put before b in a, b give a, x, y, b.
void TScriptXmlNode::Insert(TScriptXmlNode& ioChild, const TRef<IXMLNode>& iBefore)
{
    Need(fKind != kAttribute, "child nodes of an attribute");
    if (ioChild.fKind == kAttribute || ioChild.fKind == kDocument)
        Fail("This node cannot be a child node");
    if (&ioChild == this)
        Fail("A node cannot be inserted into itself");
    std::vector<TRef<IXMLNode>> nodes = ioChild.fKind == kFragment ? ioChild.fFragment : std::vector<TRef<IXMLNode>>{ioChild.fNode};
    if (fKind == kFragment) {
        for (const TRef<IXMLNode>& node : nodes) {
            Detach(node);
            // Without a reference the search matches nothing and gives the end, which makes the
            // insertion an append. It is repeated for each node because every insertion may
            // invalidate the iterator.
            auto at = std::find_if(fFragment.begin(), fFragment.end(), [&](const TRef<IXMLNode>& n) { return iBefore && n->IsSameNode(iBefore); });
            fFragment.insert(at, node);
        }
    } else {
        for (const TRef<IXMLNode>& node : nodes)
            Guarded([&] { fNode->InsertBefore(node, iBefore); });
    }
    // The nodes have moved to their new parent, so the fragment is left empty and can be filled
    // again. This waits until all of them are in.
    if (ioChild.fKind == kFragment)
        ioChild.fFragment.clear();
}

TNativeRef TScriptXmlNode::InsertBefore(const TNativeRef& iNewChild, const TNativeRef& iRefChild)
{
    TScriptXmlNode& child = Argument(iNewChild, "InsertBefore");
    TRef<IXMLNode> before;
    if (iRefChild) {
        TScriptXmlNode& ref = Argument(iRefChild, "InsertBefore");
        std::vector<TRef<IXMLNode>> children = Children();
        // The reference must be a child of this node. For a fragment this is the only check:
        // Insert would take a reference it cannot find as a request to append.
        if (!ref.fNode || std::none_of(children.begin(), children.end(), [&](const TRef<IXMLNode>& n) { return n->IsSameNode(ref.fNode); }))
            Fail("The reference node is not a child of this node");
        before = ref.fNode;
    }
    Insert(child, before);
    return iNewChild;
}

TNativeRef TScriptXmlNode::ReplaceChild(const TNativeRef& iNewChild, const TNativeRef& iOldChild)
{
    TScriptXmlNode& old = Argument(iOldChild, "ReplaceChild");
    TScriptXmlNode& child = Argument(iNewChild, "ReplaceChild");
    if (&child == &old)
        return iOldChild;
    // The new node goes in first, because the old one marks the place. If the insertion fails, the
    // exception leaves before the old node is removed.
    InsertBefore(iNewChild, iOldChild);
    RemoveChild(iOldChild);
    return iOldChild;
}

TNativeRef TScriptXmlNode::RemoveChild(const TNativeRef& iOldChild)
{
    TScriptXmlNode& old = Argument(iOldChild, "RemoveChild");
    if (fKind == kFragment) {
        // A fragment's nodes are found by IsSameNode in its own list, as the DOM knows no parent
        // for them that could remove them.
        auto at = std::find_if(fFragment.begin(), fFragment.end(), [&](const TRef<IXMLNode>& n) { return old.fNode && n->IsSameNode(old.fNode); });
        if (at == fFragment.end())
            Fail("The node is not a child of this node");
        fFragment.erase(at);
        return iOldChild;
    }
    Need(fKind != kAttribute, "RemoveChild");
    if (!old.fNode)
        Fail("The node is not a child of this node");
    Guarded([&] { fNode->RemoveChild(old.fNode); });
    return iOldChild;
}

TNativeRef TScriptXmlNode::AppendChild(const TNativeRef& iNewChild)
{
    Insert(Argument(iNewChild, "AppendChild"), {});
    return iNewChild;
}

bool TScriptXmlNode::HasChildNodes()
{
    return !Children().empty();
}

TNativeRef TScriptXmlNode::CloneNode(bool iDeep)
{
    // The copy of an attribute belongs to no element. It takes over the present value, so it can
    // be set on another element while the original stays where it is.
    if (fKind == kAttribute) {
        TNativeRef copy = NewAttribute(fDocument, {}, fName);
        static_cast<TScriptXmlNode&>(*copy.Get()).fDetachedValue = U8(GetValue());
        return copy;
    }
    if (fKind == kFragment) {
        TNativeRef copy = CreateDocumentFragment();
        if (iDeep)
            for (const TRef<IXMLNode>& node : fFragment)
                static_cast<TScriptXmlNode&>(*copy.Get()).fFragment.push_back(Guarded([&] { return node->CloneNode(true); }));
        return copy;
    }
    return Of(Guarded([&] { return fNode->CloneNode(iDeep); }));
}

std::u16string TScriptXmlNode::GetText()
{
    switch (fKind) {
    case kAttribute: return GetValue();
    case kFragment: {
        std::string text;
        for (const TRef<IXMLNode>& node : fFragment)
            text += node->GetText();
        return U16(text);
    }
    default: return U16(fNode->GetText());
    }
}

void TScriptXmlNode::SetText(const std::u16string& iValue)
{
    switch (fKind) {
    case kAttribute: SetValue(iValue); break;
    case kDocument: Fail("The text of a document cannot be set");
    // The text replaces all nodes of the fragment by one text node. Empty text adds none and
    // leaves the fragment without children.
    case kFragment:
        fFragment.clear();
        if (!iValue.empty())
            fFragment.push_back(Guarded([&] { return fDocument->CreateTextNode(U8(iValue)); }));
        break;
    default: Guarded([&] { fNode->SetText(U8(iValue)); });
    }
}

void TScriptXmlNode::WriteToStream(const TNativeRef& iOutputStream)
{
    // No unicode stream object is ever handed to scripts, so whatever comes here is not one of ours.
    Fail(iOutputStream ? "The object is not a unicode stream of this program" : "The stream is nil");
}

TNativeRef TScriptXmlNode::SelectSingleNode(const std::string& iPattern)
{
    Need(fNode != nullptr, "SelectSingleNode");
    return Of(Guarded([&] { return fNode->SelectSingleNode(iPattern); }));
}

TNativeRef TScriptXmlNode::SelectNodes(const std::string& iPattern)
{
    Need(fNode != nullptr, "SelectNodes");
    std::vector<TNativeRef> items;
    for (const TRef<IXMLNode>& node : Guarded([&] { return fNode->SelectNodes(iPattern); }))
        items.push_back(Of(node));
    return StaticList(std::move(items));
}

std::u16string TScriptXmlNode::GetXML()
{
    std::string text;
    switch (fKind) {
    case kAttribute: {
        // The attribute as it stands in its element's tag.
        TRef<IXMLDocument> scratch = CreateXMLDocument();
        // A scratch element is used so that the DOM itself does the quoting and escaping of the
        // value.
        TRef<IXMLElement> element = scratch->CreateElement("a");
        element->SetAttribute(fName, U8(GetValue()));
        text = element->GetXML(ofNone);
        // Cuts the three characters before the attribute's name and the two that close the empty
        // tag. For id="7" the whole tag has 11 characters, and the 6 from position 3 are kept.
        // This relies on the one-letter element name and on the short form of the tag.
        text = text.substr(3, text.size() - 5);
        break;
    }
    case kFragment:
        for (const TRef<IXMLNode>& node : fFragment)
            text += node->GetXML(ofNone);
        break;
    default: text = Guarded([&] { return fNode->GetXML(ofNone); });
    }
    // Takes off line ends at the end of the text, for all kinds alike.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return U16(text);
}

// --- Character data -----------------------------------------------------------------------

std::u16string TScriptXmlNode::CharacterData()
{
    // Every character data method reads through here, so this is where elements, attributes,
    // documents and fragments are refused. Processing instructions pass as well, as their data is
    // their node value.
    Need(IsCharacterData() || fKind == kProcessingInstruction, "character data");
    return U16(fNode->GetNodeValue());
}

std::u16string TScriptXmlNode::GetData()
{
    return CharacterData();
}

int TScriptXmlNode::GetLength()
{
    // Counts UTF-16 code units, not characters: one outside the Basic Multilingual Plane, such as
    // an emoji, counts as 2.
    return int(CharacterData().size());
}

void TScriptXmlNode::SetData(const std::u16string& iValue)
{
    // Called only for its check of the kind: SetNodeValue alone would accept an attribute and
    // ignore an element silently.
    CharacterData();
    SetNodeValue(iValue);
}

std::u16string TScriptXmlNode::SubstringData(int iOffset, int iCount)
{
    std::u16string data = CharacterData();
    CheckRange(data, iOffset, iCount);
    return data.substr(size_t(iOffset), size_t(iCount));
}

void TScriptXmlNode::AppendData(const std::u16string& iArg)
{
    SetNodeValue(CharacterData() + iArg);
}

void TScriptXmlNode::InsertData(int iOffset, const std::u16string& iArg)
{
    std::u16string data = CharacterData();
    // Count 0 leaves just the offset to check. Inserting "cd" at 2 into "abef" gives "abcdef";
    // offset 4 appends.
    CheckRange(data, iOffset, 0);
    SetNodeValue(data.insert(size_t(iOffset), iArg));
}

void TScriptXmlNode::DeleteData(int iOffset, int iCount)
{
    std::u16string data = CharacterData();
    CheckRange(data, iOffset, iCount);
    SetNodeValue(data.erase(size_t(iOffset), size_t(iCount)));
}

void TScriptXmlNode::ReplaceData(int iOffset, int iCount, const std::u16string& iArg)
{
    std::u16string data = CharacterData();
    CheckRange(data, iOffset, iCount);
    // The new text may be of any length: in "abcdef", offset 1, count 3 and the text "X" give
    // "aXef".
    SetNodeValue(data.replace(size_t(iOffset), size_t(iCount), iArg));
}

TNativeRef TScriptXmlNode::SplitText(int iOffset)
{
    std::u16string data = CharacterData();
    CheckRange(data, iOffset, 0);
    // The tail goes to a new node and the head stays in this one: "abcdef" split at 2 leaves "ab"
    // here and returns a node with "cdef". At offset 0 this node becomes empty, at the full length
    // the new one does.
    std::string rest = U8(data.substr(size_t(iOffset)));
    TRef<IXMLNode> node = Guarded([&] { return fKind == kCData ? fDocument->CreateCDATASection(rest) : fDocument->CreateTextNode(rest); });
    // The tail goes before the next sibling, directly behind this node; when this node is the last
    // child, the reference is null and the tail is appended. Without a parent the new node stays
    // loose.
    if (TRef<IXMLNode> parent = fNode->GetParentNode())
        Guarded([&] { parent->InsertBefore(node, fNode->GetNextSibling()); });
    SetNodeValue(data.substr(0, size_t(iOffset)));
    return Of(node);
}

std::u16string TScriptXmlNode::GetTarget()
{
    Need(fKind == kProcessingInstruction, "GetTarget");
    return U16(fNode->GetNodeName());
}

// --- Attributes ---------------------------------------------------------------------------

std::u16string TScriptXmlNode::GetName()
{
    Need(fKind == kAttribute, "GetName");
    return U16(fName);
}

std::u16string TScriptXmlNode::GetValue()
{
    Need(fKind == kAttribute, "GetValue");
    // While the owner has the attribute, its element is the source, so the object shows changes
    // made through SetAttribute. Otherwise the kept value counts, as for an attribute just
    // created, cloned or removed.
    if (fOwner && fOwner->HasAttribute(fName))
        return U16(fOwner->GetAttribute(fName));
    return U16(fDetachedValue);
}

void TScriptXmlNode::SetValue(const std::u16string& iValue)
{
    Need(fKind == kAttribute, "SetValue");
    // With an owner the value is written straight to the element; a loose attribute keeps it until
    // SetAttributeNode sets it on one.
    if (fOwner)
        Guarded([&] { fOwner->SetAttribute(fName, U8(iValue)); });
    else
        fDetachedValue = U8(iValue);
}

// --- Documents ----------------------------------------------------------------------------

TNativeRef TScriptXmlNode::GetDocType()
{
    Need(fKind == kDocument, "GetDocType");
    return {}; // documents keep no document type node
}

TNativeRef TScriptXmlNode::GetDocumentElement()
{
    Need(fKind == kDocument, "GetDocumentElement");
    return Of(fDocument->GetDocumentElement());
}

void TScriptXmlNode::SetDocumentElement(const TNativeRef& iValue)
{
    Need(fKind == kDocument, "SetDocumentElement");
    // Nil takes the present document element away, and does nothing when the document has none.
    if (!iValue) {
        if (TRef<IXMLElement> old = fDocument->GetDocumentElement())
            Guarded([&] { fDocument->RemoveChild(old); });
        return;
    }
    TScriptXmlNode& element = Argument(iValue, "SetDocumentElement");
    if (element.fKind != kElement)
        Fail("The document element must be an element");
    Guarded([&] { fDocument->SetDocumentElement(element.Element()); });
}

TNativeRef TScriptXmlNode::CreateAttribute(const std::u16string& iName)
{
    Need(fKind == kDocument, "CreateAttribute");
    if (!ValidName(U8(iName)))
        Fail("Invalid attribute name '" + U8(iName) + "'");
    return NewAttribute(fDocument, {}, U8(iName));
}

TNativeRef TScriptXmlNode::CreateCDATASection(const std::u16string& iData)
{
    Need(fKind == kDocument, "CreateCDATASection");
    return Of(Guarded([&] { return fDocument->CreateCDATASection(U8(iData)); }));
}

TNativeRef TScriptXmlNode::CreateComment(const std::u16string& iData)
{
    Need(fKind == kDocument, "CreateComment");
    return Of(Guarded([&] { return fDocument->CreateComment(U8(iData)); }));
}

TNativeRef TScriptXmlNode::CreateDocType(const std::u16string& iData)
{
    Fail("Document type nodes are not supported: '" + U8(iData) + "'");
}

TNativeRef TScriptXmlNode::CreateDocumentFragment()
{
    Need(fKind == kDocument, "CreateDocumentFragment");
    return TNativeRef(new TScriptXmlNode(kFragment, {}, fDocument));
}

TNativeRef TScriptXmlNode::CreateElement(const std::u16string& iTagName)
{
    Need(fKind == kDocument, "CreateElement");
    if (!ValidName(U8(iTagName)))
        Fail("Invalid element name '" + U8(iTagName) + "'");
    return Of(Guarded([&] { return TRef<IXMLNode>(fDocument->CreateElement(U8(iTagName))); }));
}

TNativeRef TScriptXmlNode::CreateEntityReference(const std::u16string& iName)
{
    Fail("Entity references are not supported: '" + U8(iName) + "'");
}

TNativeRef TScriptXmlNode::CreateProcessingInstruction(const std::u16string& iTarget, const std::u16string& iData)
{
    Need(fKind == kDocument, "CreateProcessingInstruction");
    if (!ValidName(U8(iTarget)))
        Fail("Invalid processing instruction target '" + U8(iTarget) + "'");
    return Of(Guarded([&] { return fDocument->CreateProcessingInstruction(U8(iTarget), U8(iData)); }));
}

TNativeRef TScriptXmlNode::CreateTextNode(const std::u16string& iData)
{
    Need(fKind == kDocument, "CreateTextNode");
    return Of(Guarded([&] { return fDocument->CreateTextNode(U8(iData)); }));
}

TNativeRef TScriptXmlNode::GetElementsByTagName(const std::u16string& iTagName)
{
    // Gathers the matches into a static list, so a script can move or remove the nodes while it
    // goes through them without the list changing.
    std::vector<TRef<IXMLElement>> found;
    if (fKind == kDocument)
        found = fDocument->GetElementsByTagName(U8(iTagName));
    else if (fKind == kElement)
        found = Element()->GetElementsByTagName(U8(iTagName));
    else
        Need(false, "GetElementsByTagName");
    std::vector<TNativeRef> items;
    for (const TRef<IXMLElement>& element : found)
        items.push_back(Of(element));
    return StaticList(std::move(items));
}

// Works out what the DOM's own error does not tell: the text of the faulty line and the error's
// offset in iText. It runs after good loads too, and resets the fields first, so nothing remains
// of an earlier failure. GetParseError puts these fields and the DOM's error together.
void TScriptXmlNode::RememberLoad(const std::string& iText, const std::string& iURL)
{
    fLoadURL = iURL;
    fErrorFilePos = 0;
    fErrorSrcText.clear();
    TXMLParseError error = fDocument->GetParseError();
    if (error.ErrorCode == 0 || error.Line <= 0)
        return;
    size_t start = 0;
    // Moves start to the beginning of the line named by the error, counted from 1. When the text
    // has fewer lines, which is also so when the file could not be read again, start becomes npos
    // and the details stay empty.
    for (int line = 1; line < error.Line && start != std::string::npos; ++line) {
        start = iText.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos)
        return;
    size_t end = iText.find('\n', start);
    fErrorSrcText = iText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!fErrorSrcText.empty() && fErrorSrcText.back() == '\r')
        fErrorSrcText.pop_back();
    fErrorFilePos = int(start) + std::max(error.LinePos - 1, 0);
}

bool TScriptXmlNode::LoadText(const std::string& iText, const std::string& iURL)
{
    Need(fKind == kDocument, "loading");
    // Text that is not well formed gives false, with the reason in GetParseError; only an
    // exception from the DOM is raised to the script.
    bool loaded = Guarded([&] { return fDocument->LoadXML(iText); });
    RememberLoad(iText, iURL);
    return loaded;
}

bool TScriptXmlNode::Load(const std::string& iFileName)
{
    const std::string path = ScriptPath(iFileName);
    Need(fKind == kDocument, "Load");
    bool loaded = Guarded([&] { return fDocument->Load(path); });
    // Stays empty after a good load, when RememberLoad has no error to look up. It is filled only
    // for the error report, so the reading below must not change the result.
    std::string text;
    if (!loaded) {
        // The line of the error, as the file has it.
        try {
            TFileStream file(path, fmOpenRead | fmShareDenyWrite);
            // Reads at most 1 << 26 bytes (64 MiB), then shortens the text to what was really
            // read, a negative count being taken as none. Failures are swallowed, as the load has
            // already failed and its own error matters more.
            text.resize(size_t(std::min<int64_t>(file.GetSize(), 1 << 26)));
            text.resize(size_t(std::max(file.Read(text.data(), int32_t(text.size())), 0)));
        } catch (const std::exception&) {
        }
    }
    RememberLoad(text, iFileName);
    return loaded;
}

bool TScriptXmlNode::LoadFromStream(const TNativeRef& iStream)
{
    Need(fKind == kDocument, "LoadFromStream");
    TScriptStream& stream = ScriptStreamOf(iStream);
    // Only the part from the present position on is loaded, so the position is taken first and the
    // bytes before it are cut off. A position past the end is clamped and leaves an empty text.
    int64_t position = stream.GetPosition();
    std::string bytes = stream.Content();
    bytes.erase(0, size_t(std::clamp<int64_t>(position, 0, int64_t(bytes.size()))));
    // The stream counts as read to its end, whether or not the text then parses.
    stream.SetPosition(stream.GetSize());
    // Decoded as a document file is: UTF-16 by its byte order mark, the encoding the
    // declaration names, otherwise UTF-8 with bytes that are not taken as Windows-1252.
    return LoadText(DecodeXMLBytes(bytes), {});
}

void TScriptXmlNode::Save(const std::string& iFileName, TOutputFormat iOutputFormat)
{
    const std::string path = ScriptPath(iFileName);
    Need(fKind == kDocument, "Save");
    // The format comes from the script as a number, so a value above ofIndent is refused before
    // anything is written.
    if (iOutputFormat > ofIndent)
        Fail("Invalid output format");
    Guarded([&] { SaveXMLToFile(fDocument, path, iOutputFormat); });
}

void TScriptXmlNode::SaveToStream(const TNativeRef& iOutputStream, TOutputFormat iOutputFormat)
{
    Need(fKind == kDocument, "SaveToStream");
    if (iOutputFormat > ofIndent)
        Fail("Invalid output format");
    TScriptStream& stream = ScriptStreamOf(iOutputStream);
    std::string text = Guarded([&] { return SaveXMLToUTF8(fDocument, iOutputFormat); });
    stream.WriteBuffer(text, int(text.size()));
}

bool TScriptXmlNode::LoadXML(const std::u16string& iXML)
{
    return LoadText(U8(iXML), {});
}

TNativeRef TScriptXmlNode::GetParseError()
{
    Need(fKind == kDocument, "GetParseError");
    return TNativeRef(new TScriptXmlParseError(fDocument->GetParseError(), fErrorFilePos, fErrorSrcText, fLoadURL));
}

// --- Elements -----------------------------------------------------------------------------

void TScriptXmlNode::SetAttribute(const std::u16string& iName, const std::u16string& iValue)
{
    Need(fKind == kElement, "SetAttribute");
    if (!ValidName(U8(iName)))
        Fail("Invalid attribute name '" + U8(iName) + "'");
    Guarded([&] { Element()->SetAttribute(U8(iName), U8(iValue)); });
}

void TScriptXmlNode::RemoveAttribute(const std::u16string& iName)
{
    Need(fKind == kElement, "RemoveAttribute");
    Guarded([&] { Element()->RemoveAttribute(U8(iName)); });
}

TNativeRef TScriptXmlNode::GetAttributeNode(const std::u16string& iName)
{
    Need(fKind == kElement, "GetAttributeNode");
    std::string name = U8(iName);
    // The attribute object is made for this call and bound to the element by name. Nil tells a
    // missing attribute from one with an empty value.
    return Element()->HasAttribute(name) ? NewAttribute(fDocument, Element(), name) : TNativeRef();
}

TNativeRef TScriptXmlNode::SetAttributeNode(const TNativeRef& iNewAttr)
{
    Need(fKind == kElement, "SetAttributeNode");
    TScriptXmlNode& attr = Argument(iNewAttr, "SetAttributeNode");
    if (attr.fKind != kAttribute)
        Fail("SetAttributeNode takes an attribute");
    TRef<IXMLElement> element = Element();
    // An attribute is in use only while its owner still has that name. Setting it again on its own
    // element changes nothing and gives nil; for another element it must be removed or cloned
    // first.
    if (attr.fOwner && attr.fOwner->HasAttribute(attr.fName)) {
        if (attr.fOwner->IsSameNode(element))
            return {};
        Fail("The attribute is in use by another element");
    }
    TNativeRef old;
    // An attribute of the same name is about to be overwritten, so its value is saved in a loose
    // one to return. With id="1" present, setting an id of value 2 leaves id="2" and returns an
    // attribute holding 1.
    if (element->HasAttribute(attr.fName)) {
        old = NewAttribute(fDocument, {}, attr.fName);
        static_cast<TScriptXmlNode&>(*old.Get()).fDetachedValue = element->GetAttribute(attr.fName);
    }
    Guarded([&] { element->SetAttribute(attr.fName, attr.fDetachedValue); });
    // From here on the element holds the value, and GetValue and SetValue of the attribute object
    // work on it.
    attr.fOwner = element;
    return old;
}

TNativeRef TScriptXmlNode::RemoveAttributeNode(const TNativeRef& iOldAttr)
{
    Need(fKind == kElement, "RemoveAttributeNode");
    TScriptXmlNode& attr = Argument(iOldAttr, "RemoveAttributeNode");
    TRef<IXMLElement> element = Element();
    // The order matters: the owner is tested for null before it is used. The last test catches an
    // attribute that was removed by name after the object was made.
    if (attr.fKind != kAttribute || !attr.fOwner || !attr.fOwner->IsSameNode(element) || !element->HasAttribute(attr.fName))
        Fail("The attribute is not an attribute of this element");
    // Read before the removal, after which the element no longer has it. The returned attribute
    // keeps its value and can be set on another element.
    attr.fDetachedValue = element->GetAttribute(attr.fName);
    Guarded([&] { element->RemoveAttribute(attr.fName); });
    attr.fOwner = nullptr;
    return iOldAttr;
}

// Joins neighbouring text nodes and drops empty ones, in this element and all elements below it.
// Children "a", "", "b", an element and "c" become "ab", the element and "c".
void TScriptXmlNode::Normalize()
{
    Need(fKind == kElement, "Normalize");
    struct TNormalizer {
        static void Run(const TRef<IXMLNode>& iNode)
        {
            TRef<IXMLNode> text;
            for (const TRef<IXMLNode>& child : iNode->GetChildNodes()) {
                if (child->GetNodeType() != TEXT_NODE) {
                    // Anything that is not text ends the run, CDATA sections and comments
                    // included, so text is never joined across them.
                    text = nullptr;
                    if (child->GetNodeType() == ELEMENT_NODE)
                        Run(child);
                    continue;
                }
                // text is the first non-empty text node of the run and collects the others. An
                // empty one in front of the run has nothing to join and is only removed.
                if (text) {
                    text->SetNodeValue(text->GetNodeValue() + child->GetNodeValue());
                    iNode->RemoveChild(child);
                } else if (child->GetNodeValue().empty()) {
                    iNode->RemoveChild(child);
                } else {
                    text = child;
                }
            }
        }
    };
    Guarded([&] { TNormalizer::Run(fNode); });
}

// Like Argument, but with no document to compare: for functions and lists that take a node of any
// document.
TScriptXmlNode& ScriptXmlNodeOf(const TNativeRef& iNode)
{
    auto* node = dynamic_cast<TScriptXmlNode*>(iNode.Get());
    if (!node)
        Fail(iNode ? "The object is not an XML node of this program" : "The node is nil");
    return *node;
}

// --- Lists --------------------------------------------------------------------------------

const TScriptMethodTable* TScriptXmlList::FindInterface(const std::string& iGuid) const
{
    if (fKind == kAttributes)
        return xi::IXMLNamedNodeMapFind<TScriptXmlList>(iGuid);
    return xi::IXMLNodeListFind<TScriptXmlList>(iGuid);
}

// The list as it is now, built anew at each call: the children or attributes are read from the
// owner and wrapped again. A loop over GetItem thus builds the whole list once per item, so code
// that needs several items should take this vector once.
std::vector<TNativeRef> TScriptXmlList::Current()
{
    std::vector<TNativeRef> items;
    switch (fKind) {
    case kStatic: return Items;
    case kChildren:
        for (const TRef<IXMLNode>& child : Owner().Children())
            items.push_back(TScriptXmlNode::Of(child));
        break;
    case kAttributes: {
        TRef<IXMLElement> element = Owner().Element();
        for (const std::string& name : element->GetAttributeNames())
            items.push_back(TScriptXmlNode::NewAttribute(Owner().fDocument, element, name));
        break;
    }
    }
    return items;
}

int TScriptXmlList::GetLength()
{
    return int(Current().size());
}

TNativeRef TScriptXmlList::GetItem(int iIndex)
{
    std::vector<TNativeRef> items = Current();
    if (iIndex < 0 || size_t(iIndex) >= items.size())
        ThrowListIndexError(iIndex);
    return items[size_t(iIndex)];
}

int TScriptXmlList::IndexOf(const TNativeRef& iNode)
{
    auto* wanted = dynamic_cast<TScriptXmlNode*>(iNode.Get());
    if (!wanted)
        return -1;
    std::vector<TNativeRef> items = Current();
    for (size_t i = 0; i < items.size(); ++i) {
        auto& item = static_cast<TScriptXmlNode&>(*items[i].Get());
        // Wrappers differ from call to call, so there are three ways to match: the same object,
        // the same DOM node, or, for attributes, which have no node, the same name on the same
        // owner element. A loose attribute in a static list matches only itself.
        bool same = &item == wanted || (item.fNode && wanted->fNode && item.fNode->IsSameNode(wanted->fNode)) ||
                    (item.IsAttribute() && wanted->IsAttribute() && item.fName == wanted->fName && wanted->fOwner &&
                     wanted->fOwner.Get() == item.fOwner.Get());
        if (same)
            return int(i);
    }
    return -1;
}

int TScriptXmlList::Add(const TNativeRef& iNode)
{
    switch (fKind) {
    case kStatic:
        // Called only for its check. IndexOf casts the items to TScriptXmlNode without a test, so
        // nothing else may get into the list.
        ScriptXmlNodeOf(iNode);
        Items.push_back(iNode);
        return int(Items.size()) - 1;
    case kChildren: Owner().AppendChild(iNode); break;
    case kAttributes: SetNamedItem(iNode); break;
    }
    // Looks up where the node really went, since the owner decides the place. A fragment gives -1:
    // its nodes joined the children, not the fragment itself.
    return IndexOf(iNode);
}

void TScriptXmlList::Insert(int iIndex, const TNativeRef& iNode)
{
    std::vector<TNativeRef> items = Current();
    if (iIndex < 0 || size_t(iIndex) > items.size())
        ThrowListIndexError(iIndex);
    switch (fKind) {
    case kStatic:
        ScriptXmlNodeOf(iNode);
        Items.insert(Items.begin() + iIndex, iNode);
        break;
    // An index equal to the length has no item to insert before and passes nil, which appends.
    case kChildren: Owner().InsertBefore(iNode, size_t(iIndex) < items.size() ? items[size_t(iIndex)] : TNativeRef()); break;
    // Attributes are found by name, so the index is checked for its range but does not decide the
    // place.
    case kAttributes: SetNamedItem(iNode); break;
    }
}

int TScriptXmlList::Remove(const TNativeRef& iNode)
{
    int index = IndexOf(iNode);
    if (index >= 0)
        Delete(index);
    return index;
}

void TScriptXmlList::Delete(int iIndex)
{
    // Fetching the item first also checks the index, before the erase below relies on it. Children
    // and attributes are removed from the document itself, not just from the list.
    TNativeRef item = GetItem(iIndex);
    switch (fKind) {
    case kStatic: Items.erase(Items.begin() + iIndex); break;
    case kChildren: Owner().RemoveChild(item); break;
    case kAttributes: Owner().RemoveAttributeNode(item); break;
    }
}

void TScriptXmlList::Clear()
{
    // Goes from the last item to the first, so that removing one does not shift those still to
    // come.
    for (int i = GetLength() - 1; i >= 0; --i)
        Delete(i);
    fCursor = 0;
}

TNativeRef TScriptXmlList::AddNode(const TNativeRef& iArg)
{
    Add(iArg);
    return iArg;
}

TNativeRef TScriptXmlList::NextNode()
{
    std::vector<TNativeRef> items = Current();
    // The cursor is a position, not a node, while the list may change between calls. At the end it
    // stays put, so a child appended later is still delivered.
    return fCursor < items.size() ? items[fCursor++] : TNativeRef();
}

TNativeRef TScriptXmlList::GetNamedItem(const std::u16string& iName)
{
    return Owner().GetAttributeNode(iName);
}

TNativeRef TScriptXmlList::SetNamedItem(const TNativeRef& iArg)
{
    return Owner().SetAttributeNode(iArg);
}

TNativeRef TScriptXmlList::RemoveNamedItem(const std::u16string& iName)
{
    TNativeRef attr = Owner().GetAttributeNode(iName);
    // A missing name raises here, whereas GetNamedItem gives nil for it.
    if (!attr)
        Fail("No attribute named '" + U8(iName) + "'");
    return Owner().RemoveAttributeNode(attr);
}

// --- Parse errors -------------------------------------------------------------------------

const TScriptMethodTable* TScriptXmlParseError::FindInterface(const std::string& iGuid) const
{
    return xi::IXMLParseErrorFind<TScriptXmlParseError>(iGuid);
}

// --- Functions ----------------------------------------------------------------------------

TNativeRef TScriptXmlFunctions::CreateXMLDoc()
{
    return TScriptXmlNode::Of(CreateXMLDocument());
}

namespace {

TRef<IXMLElement> ChildElement(TScriptXmlNode& iParent, const std::string& iTag)
{
    // Attributes and fragments have no DOM node to search. SetNodeTextBinary relies on this check
    // too, before it uses the same node to add a child.
    if (!iParent.Node())
        Fail("The node has no child elements");
    for (const TRef<IXMLNode>& child : iParent.Node()->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE && child->GetNodeName() == iTag)
            return Supports<IXMLElement>(child);
    return {};
}

} // namespace

bool TScriptXmlFunctions::GetNodeTextBinary(const TNativeRef& iParentNode, const std::string& iNodeTag, const TNativeRef& iValue)
{
    TScriptXmlNode& parent = ScriptXmlNodeOf(iParentNode);
    TScriptStream& stream = ScriptStreamOf(iValue);
    TRef<IXMLElement> child = ChildElement(parent, iNodeTag);
    std::string bytes;
    // A missing element and text that is not valid Base64 both give false, before anything is
    // written to the stream. Wrong arguments raise instead.
    if (!child || !DecodeBase64Strict(child->GetText(), bytes))
        return false;
    stream.WriteBuffer(bytes, int(bytes.size()));
    return true;
}

TNativeRef TScriptXmlFunctions::SetNodeTextBinary(const TNativeRef& iParentNode, const std::string& iNodeTag, const TNativeRef& iValue)
{
    TScriptXmlNode& parent = ScriptXmlNodeOf(iParentNode);
    TScriptStream& stream = ScriptStreamOf(iValue);
    if (!ValidName(iNodeTag))
        Fail("Invalid element name '" + iNodeTag + "'");
    TRef<IXMLElement> child = ChildElement(parent, iNodeTag);
    // The element is created only when it is missing; otherwise its text is replaced, so repeated
    // calls do not pile up elements.
    if (!child)
        child = Guarded([&] { return AddXMLTextElement(parent.Node(), iNodeTag, ""); });
    // Takes the whole content of the stream, wherever its position stands, unlike LoadFromStream.
    Guarded([&] { child->SetText(EncodeBase64(stream.Content())); });
    return TScriptXmlNode::Of(child);
}

void AddXmlLibrary(TScriptEngine& ioEngine)
{
    xi::Declare<TScriptXmlFunctions>(ioEngine);
}

} // namespace korvandi
