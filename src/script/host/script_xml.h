#pragma once

// The XML DOM of scripts: the system's own DOM (core/base/xml_document.h)
// behind the script interfaces, so that a document a script makes is the
// document native methods take, and a node native code hands out is a node
// scripts use. Texts cross as UTF-16. Attributes and document fragments, which
// the system's DOM keeps no node objects for, are objects of this layer.
// Nil where a node is needed, objects that are not nodes of this DOM and
// nodes of another document are script exceptions. A declared method that
// only hands the call on goes straight to the system's DOM node (Native).

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/xml_document.h"
#include "script/script_binding.h"

namespace korvandi {

template <>
inline constexpr int EnumCount<TOutputFormat> = ofIndent + 1;

class TScriptXmlNode final : public TNativeObject {
public:
    // The script object of a node of the system's DOM (nil for null).
    static TNativeRef Of(const TRef<IXMLNode>& iNode);
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;

    // IXMLNode
    TNativeRef GetAttributes();
    TNativeRef GetChildNodes();
    TNativeRef GetFirstChild();
    TNativeRef GetLastChild();
    TNativeRef GetNextSibling();
    std::u16string GetNodeName();
    int GetNodeType();
    std::u16string GetNodeValue();
    TNativeRef GetOwnerDocument();
    TNativeRef GetParentNode();
    TNativeRef GetPreviousSibling();
    void SetNodeValue(const std::u16string& iValue);
    void SetParentNode(const TNativeRef& iParent);
    TNativeRef InsertBefore(const TNativeRef& iNewChild, const TNativeRef& iRefChild);
    TNativeRef ReplaceChild(const TNativeRef& iNewChild, const TNativeRef& iOldChild);
    TNativeRef RemoveChild(const TNativeRef& iOldChild);
    TNativeRef AppendChild(const TNativeRef& iNewChild);
    bool HasChildNodes();
    TNativeRef CloneNode(bool iDeep);
    std::u16string GetText();
    void SetText(const std::u16string& iValue);
    void WriteToStream(const TNativeRef& iOutputStream);
    TNativeRef SelectSingleNode(const std::string& iPattern);
    TNativeRef SelectNodes(const std::string& iPattern);
    std::u16string GetXML();

    // IXMLCharacterData (text, CDATA, comments)
    std::u16string GetData();
    int GetLength();
    void SetData(const std::u16string& iValue);
    std::u16string SubstringData(int iOffset, int iCount);
    void AppendData(const std::u16string& iArg);
    void InsertData(int iOffset, const std::u16string& iArg);
    void DeleteData(int iOffset, int iCount);
    void ReplaceData(int iOffset, int iCount, const std::u16string& iArg);
    // IXMLText
    TNativeRef SplitText(int iOffset);
    // IXMLProcessingInstruction (GetData as above)
    std::u16string GetTarget();
    // IXMLAttr
    std::u16string GetName();
    bool GetSpecified() { return true; }
    std::u16string GetValue();
    void SetValue(const std::u16string& iValue);

    // IXMLDocument
    TNativeRef GetDocType();
    TNativeRef GetDocumentElement();
    void SetDocumentElement(const TNativeRef& iValue);
    TNativeRef CreateAttribute(const std::u16string& iName);
    TNativeRef CreateCDATASection(const std::u16string& iData);
    TNativeRef CreateComment(const std::u16string& iData);
    TNativeRef CreateDocType(const std::u16string& iData);
    TNativeRef CreateDocumentFragment();
    TNativeRef CreateElement(const std::u16string& iTagName);
    TNativeRef CreateEntityReference(const std::u16string& iName);
    TNativeRef CreateProcessingInstruction(const std::u16string& iTarget, const std::u16string& iData);
    TNativeRef CreateTextNode(const std::u16string& iData);
    TNativeRef GetElementsByTagName(const std::u16string& iTagName);
    bool Load(const std::string& iFileName);
    bool LoadFromStream(const TNativeRef& iStream);
    void Save(const std::string& iFileName, TOutputFormat iOutputFormat);
    void SaveToStream(const TNativeRef& iOutputStream, TOutputFormat iOutputFormat);
    bool LoadXML(const std::u16string& iXML);
    TNativeRef GetParseError();

    // IXMLElement (GetElementsByTagName as above)
    void SetAttribute(const std::u16string& iName, const std::u16string& iValue);
    void RemoveAttribute(const std::u16string& iName);
    TNativeRef GetAttributeNode(const std::u16string& iName);
    TNativeRef SetAttributeNode(const TNativeRef& iNewAttr);
    TNativeRef RemoveAttributeNode(const TNativeRef& iOldAttr);
    void Normalize();

    // The node of the system's DOM as interface I, for the methods bound
    // straight to it (a document's or an element's own: only such nodes answer
    // those interfaces).
    template <class I> I& Native() const
    {
        auto* node = dynamic_cast<I*>(fNode.Get());
        Need(node != nullptr, "a method of another kind of node");
        return *node;
    }
    // The node of the system's DOM; null for attributes and document fragments.
    const TRef<IXMLNode>& Node() const { return fNode; }
    // The document the node belongs to (itself for a document).
    const TRef<IXMLDocument>& Document() const { return fDocument; }
    bool IsAttribute() const { return fKind == kAttribute; }

private:
    enum TKind { kElement = 1, kAttribute = 2, kText = 3, kCData = 4, kProcessingInstruction = 7, kComment = 8, kDocument = 9, kFragment = 11 };
    TScriptXmlNode(TKind iKind, TRef<IXMLNode> iNode, TRef<IXMLDocument> iDocument)
        : fKind(iKind), fNode(std::move(iNode)), fDocument(std::move(iDocument)) {}
    static TNativeRef NewAttribute(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iOwner, std::string iName);
    void Need(bool iCondition, const char* iWhat) const;
    // A node argument of this document; raises for nil, foreign objects and other documents.
    TScriptXmlNode& Argument(const TNativeRef& iNode, const char* iWhat) const;
    TRef<IXMLElement> Element() const;
    bool IsCharacterData() const { return fKind == kText || fKind == kCData || fKind == kComment; }
    std::u16string CharacterData();
    // Children of this node or fragment, as the system's DOM nodes.
    std::vector<TRef<IXMLNode>> Children();
    // Inserts the node, or the children of a fragment, before iBefore (null: at the end).
    void Insert(TScriptXmlNode& ioChild, const TRef<IXMLNode>& iBefore);
    void Detach(const TRef<IXMLNode>& iNode);
    bool LoadText(const std::string& iText, const std::string& iURL);
    void RememberLoad(const std::string& iText, const std::string& iURL);

    TKind fKind;
    TRef<IXMLNode> fNode;
    TRef<IXMLDocument> fDocument;
    // Attributes: the element that has it (null when detached), its name and, detached, its value.
    TRef<IXMLElement> fOwner;
    std::string fName;
    std::string fDetachedValue;
    // Fragments: the nodes they hold.
    std::vector<TRef<IXMLNode>> fFragment;
    // Documents: where the last load failed, beyond what the DOM reports.
    int fErrorFilePos = 0;
    std::string fErrorSrcText, fLoadURL;
    friend class TScriptXmlList;
};

// A node list (children, query results) or the attributes of an element.
class TScriptXmlList final : public TNativeObject {
public:
    enum TKind { kChildren, kStatic, kAttributes };
    TScriptXmlList(TKind iKind, TNativeRef iOwner) : fKind(iKind), fOwner(std::move(iOwner)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;

    // IXMLCustomList
    int GetLength();
    TNativeRef GetItem(int iIndex);
    int Add(const TNativeRef& iNode);
    int IndexOf(const TNativeRef& iNode);
    void Insert(int iIndex, const TNativeRef& iNode);
    int Remove(const TNativeRef& iNode);
    void Delete(int iIndex);
    void Clear();
    // IXMLNodeList
    TNativeRef AddNode(const TNativeRef& iArg);
    void Reset() { fCursor = 0; }
    TNativeRef NextNode();
    // IXMLNamedNodeMap
    TNativeRef GetNamedItem(const std::u16string& iName);
    TNativeRef SetNamedItem(const TNativeRef& iArg);
    TNativeRef RemoveNamedItem(const std::u16string& iName);

    std::vector<TNativeRef> Items; // kStatic

private:
    std::vector<TNativeRef> Current();
    TScriptXmlNode& Owner() const { return static_cast<TScriptXmlNode&>(*fOwner.Get()); }
    TKind fKind;
    TNativeRef fOwner; // the parent or element (null for kStatic)
    size_t fCursor = 0;
};

class TScriptXmlParseError final : public TNativeObject {
public:
    TScriptXmlParseError(const TXMLParseError& iError, int iFilePos, std::string iSrcText, std::string iURL)
        : fError(iError), fFilePos(iFilePos), fSrcText(std::move(iSrcText)), fURL(std::move(iURL)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetErrorCode() { return fError.ErrorCode; }
    int GetFilePos() { return fFilePos; }
    int GetLine() { return fError.Line; }
    int GetLinePos() { return fError.LinePos; }
    std::string GetReason() { return fError.Reason; }
    std::string GetSrcText() { return fSrcText; }
    std::string GetURL() { return fURL; }

private:
    TXMLParseError fError;
    int fFilePos;
    std::string fSrcText, fURL;
};

// The node behind an IXMLNode value: raises a script exception for nil and for other objects.
TScriptXmlNode& ScriptXmlNodeOf(const TNativeRef& iNode);

// The functions of the XML import.
struct TScriptXmlFunctions {
    static TNativeRef CreateXMLDoc();
    static bool GetNodeTextBinary(const TNativeRef& iParentNode, const std::string& iNodeTag, const TNativeRef& iValue);
    static TNativeRef SetNodeTextBinary(const TNativeRef& iParentNode, const std::string& iNodeTag, const TNativeRef& iValue);
};

// Declares the types, interfaces and functions of XMLInterface.pas.
void AddXmlLibrary(TScriptEngine& ioEngine);

} // namespace korvandi
