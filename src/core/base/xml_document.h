#pragma once

// XML documents: a DOM of counted nodes (documents, elements, text, comments,
// CDATA, processing instructions) and the shared routines that load and save
// them with the system's error texts and declarations. Text is UTF-8.
//
// Nodes stay valid as long as a reference to them is held, also after they
// were removed from the tree (a removed or newly created node is kept by its
// document, detached, until it is inserted again or the document goes). A
// document and its nodes are not shared between threads without a lock.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "platform/exception.h"

namespace korvandi {

// Layout when saving: no white space at all, one node per line, or indented.
enum TOutputFormat : int { ofNone, ofFlat, ofIndent };

// Node kinds, numbered as in the W3C DOM.
enum TNodeType : int {
    ELEMENT_NODE = 1,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
};

inline constexpr std::string_view kXMLErrorFormat = "XML Error {}, Line {}, Position {}: {}";
// Shown translated.
inline constexpr const char* kNotAValidXMLFile = "Not a valid XML file.";
// Documents nested deeper are refused when loaded: the code that walks them
// (persistent lists, items, scripts) recurses per level.
inline constexpr int kMaxXMLDepth = 1000;
// Error code reported for a document nested deeper than kMaxXMLDepth.
inline constexpr int kXMLErrorTooDeep = 100;

// A document that does not parse, or a DOM operation that is not allowed.
class EXMLError : public Exception {
public:
    using Exception::Exception;
};

// Why the last load failed. Line and position (in characters) count from 1.
struct TXMLParseError {
    int ErrorCode = 0;
    int Line = 0;
    int LinePos = 0;
    std::string Reason;
};

class IXMLDocument;
class IXMLElement;

class IXMLNode : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{F4D7D3DE-C6EC-4191-8E35-F652C2705E81}");

    // The tag or target name; "#text", "#cdata-section", "#comment", "#document" for the others.
    virtual std::string GetNodeName() = 0;
    virtual TNodeType GetNodeType() = 0;
    // Content of text, CDATA, comment and processing-instruction nodes; "" for the others.
    virtual std::string GetNodeValue() = 0;
    virtual void SetNodeValue(std::string_view iValue) = 0;
    // All text inside the node; setting it on an element replaces its children by one text.
    virtual std::string GetText() = 0;
    virtual void SetText(std::string_view iText) = 0;

    virtual TRef<IXMLDocument> GetOwnerDocument() = 0;
    // Null for a document, and for a node that is not in the tree.
    virtual TRef<IXMLNode> GetParentNode() = 0;
    virtual TRef<IXMLNode> GetFirstChild() = 0;
    virtual TRef<IXMLNode> GetLastChild() = 0;
    virtual TRef<IXMLNode> GetNextSibling() = 0;
    virtual TRef<IXMLNode> GetPreviousSibling() = 0;
    virtual std::vector<TRef<IXMLNode>> GetChildNodes() = 0;
    virtual bool HasChildNodes() = 0;

    // Tree changes take nodes of the same document; a node already in the tree
    // moves. Raise EXMLError when the change is not allowed (another document,
    // a node into its own subtree, children of a text node ...).
    virtual TRef<IXMLNode> AppendChild(const TRef<IXMLNode>& iNewChild) = 0;
    // With a null iRefChild the same as AppendChild.
    virtual TRef<IXMLNode> InsertBefore(const TRef<IXMLNode>& iNewChild, const TRef<IXMLNode>& iRefChild) = 0;
    virtual TRef<IXMLNode> RemoveChild(const TRef<IXMLNode>& iOldChild) = 0;
    virtual TRef<IXMLNode> ReplaceChild(const TRef<IXMLNode>& iNewChild, const TRef<IXMLNode>& iOldChild) = 0;
    // A detached copy, with or without the subtree.
    virtual TRef<IXMLNode> CloneNode(bool iDeep) = 0;
    virtual bool IsSameNode(const TRef<IXMLNode>& iOther) = 0;

    // XPath 1.0 from this node; nodes only (attributes are not returned).
    virtual TRef<IXMLNode> SelectSingleNode(std::string_view iXPath) = 0;
    virtual std::vector<TRef<IXMLNode>> SelectNodes(std::string_view iXPath) = 0;

    // The node and its subtree as text.
    virtual std::string GetXML(TOutputFormat iFormat = ofNone) = 0;
};

class IXMLElement : public virtual IXMLNode {
public:
    static constexpr TGUID IID = GUID("{C858C4E1-FB3F-4C98-8BDE-671E060D17B9}");

    virtual std::string GetTagName() = 0;
    // "" when the attribute is absent.
    virtual std::string GetAttribute(std::string_view iName) = 0;
    virtual bool HasAttribute(std::string_view iName) = 0;
    virtual void SetAttribute(std::string_view iName, std::string_view iValue) = 0;
    virtual void RemoveAttribute(std::string_view iName) = 0;
    // Names of the attributes in document order.
    virtual std::vector<std::string> GetAttributeNames() = 0;
    // Descendant elements of that name in document order ("*": all).
    virtual std::vector<TRef<IXMLElement>> GetElementsByTagName(std::string_view iName) = 0;
};

class IXMLDocument : public virtual IXMLNode {
public:
    static constexpr TGUID IID = GUID("{59A76970-451C-4343-947C-242EFF17413C}");

    // The root element, or null.
    virtual TRef<IXMLElement> GetDocumentElement() = 0;
    // Replaces the root element (the old one is detached).
    virtual void SetDocumentElement(const TRef<IXMLElement>& iElement) = 0;
    // Whether text made of white space only is kept when loading (off by default).
    virtual bool GetPreserveWhiteSpace() = 0;
    virtual void SetPreserveWhiteSpace(bool iPreserve) = 0;

    // New detached nodes of this document.
    virtual TRef<IXMLElement> CreateElement(std::string_view iTagName) = 0;
    virtual TRef<IXMLNode> CreateTextNode(std::string_view iData) = 0;
    virtual TRef<IXMLNode> CreateComment(std::string_view iData) = 0;
    virtual TRef<IXMLNode> CreateCDATASection(std::string_view iData) = 0;
    virtual TRef<IXMLNode> CreateProcessingInstruction(std::string_view iTarget, std::string_view iData) = 0;
    virtual std::vector<TRef<IXMLElement>> GetElementsByTagName(std::string_view iName) = 0;

    // Replace the content by parsing UTF-8 text / a file (UTF-8, UTF-16 or a
    // declared Latin-1 encoding). False on failure, with GetParseError telling
    // why; the document is then empty. A document without an element parses.
    // Load reads only a regular file (OpenRegularFile): a named pipe fails at once.
    virtual bool LoadXML(std::string_view iText) = 0;
    virtual bool Load(const std::string& iFileName) = 0;
    virtual TXMLParseError GetParseError() = 0;
    // Writes GetXML as UTF-8, replacing the file atomically; raises EOSError.
    virtual void Save(const std::string& iFileName, TOutputFormat iFormat) = 0;
};

// A new empty document.
TRef<IXMLDocument> CreateXMLDocument();

// A new document from a file / from text, white space not preserved. A parse
// failure raises EXMLError "XML Error %d, Line %d, Position %d: %s"; a file
// without a document element raises "Not a valid XML file.". A file that
// cannot be read raises EOSError; a named pipe or a device raises "Not a
// regular file" at once (OpenRegularFile).
TRef<IXMLDocument> LoadXMLFromFile(const std::string& iFileName);
TRef<IXMLDocument> LoadXMLFromString(std::string_view iText);
TRef<IXMLDocument> LoadXMLFromString(std::u16string_view iText);

// Insert the declaration version="1.0" with encoding "utf-8" / "utf-16" in
// front of the document element (replacing one that is there) and return the
// document as text. The UTF-16 form is for the places that hand XML on as
// UTF-16 (the clipboard format, scripts).
std::string SaveXMLToUTF8(const TRef<IXMLDocument>& iDocument, TOutputFormat iFormat);
std::u16string SaveXMLToUTF16(const TRef<IXMLDocument>& iDocument, TOutputFormat iFormat);
// SaveXMLToUTF8 into a file, replaced atomically.
void SaveXMLToFile(const TRef<IXMLDocument>& iDocument, const std::string& iFileName, TOutputFormat iFormat);

// Creates an element with the text, appends it to iParent and returns it.
TRef<IXMLElement> AddXMLTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                    std::string_view iText);
// The attribute's value ("" if absent); iNode must be an element.
std::string GetElementAttribute(const TRef<IXMLNode>& iNode, std::string_view iName);

} // namespace korvandi
