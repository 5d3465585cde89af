/*
 * Puts a reference-counted DOM over pugixml. A document object owns the pugixml tree, and light
 * wrapper objects, made afresh by Wrap whenever a node is handed out, pair a pugixml handle with a
 * reference to that document. Input bytes are decoded to UTF-8, parsed into a new tree, checked
 * for depth and then installed in place of the old one. Changes pass through Member, which refuses
 * nodes of other documents or replaced trees, and nodes without a place in the tree are parked
 * under a hidden holder element. The free functions at the end turn failed loads into exceptions
 * and set the declaration before saving.
 */
#include "core/base/xml_document.h"
#include "core/base/xml_bytes.h"

#include <pugixml.hpp>

#include <memory>

#include <fmt/format.h>

#include "core/base/interfaced_object.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "core/base/text_file.h"
#include "core/base/translate.h"

namespace korvandi {

namespace {

// Created and removed nodes wait under this element of the document root until
// they are inserted again; pugixml frees removed nodes, and a DOM node someone
// still holds must stay valid. "#" cannot start an XML name, so no real
// element collides with it, and every walk and every output skips it.
constexpr const char* kDetachedHolder = "#detached";

constexpr const char* kNotInThisDocument = "The node belongs to another document";
constexpr const char* kCannotInsert = "The node cannot be inserted here";
constexpr const char* kNotAChild = "The node is not a child of this node";
constexpr const char* kCannotRemove = "The node cannot be removed";

class TXMLDocumentImpl;

// What the implementation needs of any node it is handed.
class IXMLNodeAccess {
public:
    virtual pugi::xml_node PugiNode() const = 0;
    virtual TXMLDocumentImpl* OwnerImpl() const = 0;

protected:
    // Protected and not virtual, so nobody can delete a node through this interface; lifetime
    // stays with the reference count.
    ~IXMLNodeAccess() = default;
};

// pugixml may hand over its output in several pieces, so write appends and never starts afresh.
struct TStringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* iData, size_t iSize) override {
        text.append(static_cast<const char*>(iData), iSize);
    }
};

// Visits the nodes below iStart in document order, not entering iSkip.
template <class TVisit> void ForEachDescendant(pugi::xml_node iStart, pugi::xml_node iSkip, TVisit&& iVisit) {
    // The walk follows the tree's own links instead of recursing, so its stack use does not grow
    // with depth. It continues from the node just visited, so iVisit must not move or remove that
    // node. A null iSkip matches nothing and leaves the walk complete.
    pugi::xml_node current = iStart.first_child();
    while (current) {
        if (current != iSkip) {
            iVisit(current);
            if (current.first_child()) {
                current = current.first_child();
                continue;
            }
        }
        // Climbs from the last child of a finished branch until some ancestor has a next sibling.
        // In <a><b>x</b><c/></a>, started at a, the walk goes b, x, climbs to b and steps to c,
        // then climbs to a and stops. Testing against iStart keeps it from running on into the
        // siblings of iStart.
        while (current != iStart && !current.next_sibling())
            current = current.parent();
        if (current == iStart) break;
        current = current.next_sibling();
    }
}

// Line and character position (both from 1) of a byte offset in UTF-8 text.
void LineAndPosition(std::string_view iText, ptrdiff_t iOffset, int& oLine, int& oPosition) {
    const size_t end = std::min<size_t>(iOffset < 0 ? 0 : static_cast<size_t>(iOffset), iText.size());
    oLine = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i)
        if (iText[i] == '\n') {
            ++oLine;
            lineStart = i + 1;
        }
    oPosition = static_cast<int>(UTF8Length(iText.substr(lineStart, end - lineStart))) + 1;
}

std::string DecodeUTF16(std::string_view iBytes, bool iBigEndian) {
    // Integer division drops an odd last byte: five bytes give two units.
    std::u16string units(iBytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // The unsigned casts keep bytes from 0x80 up from being sign-extended into the other half.
        // The bytes 41 00 in little-endian order give high 0x00 and low 0x41, the letter A.
        const auto high = static_cast<unsigned char>(iBytes[2 * i + (iBigEndian ? 0 : 1)]);
        const auto low = static_cast<unsigned char>(iBytes[2 * i + (iBigEndian ? 1 : 0)]);
        units[i] = static_cast<char16_t>((high << 8) | low);
    }
    return UTF16ToUTF8(units);
}

// The bytes of an XML file as UTF-8 text: UTF-16 by its signature or first
// characters, Latin-1 and Windows-1252 when declared, otherwise UTF-8 with the
// usual fallback for bytes that are not.
std::string DecodeXMLFileBytes(std::string_view iBytes) {
    // The two signature bytes are cut off, so they do not reach the parser as a character.
    if (iBytes.starts_with("\xFF\xFE")) return DecodeUTF16(iBytes.substr(2), false);
    if (iBytes.starts_with("\xFE\xFF")) return DecodeUTF16(iBytes.substr(2), true);
    // With no signature, "<?" spelled in 16-bit units reveals the byte order. The length of 4 must
    // be given because the literal contains zero bytes, at which a plain C string would end.
    // Nothing is cut off here, as these bytes belong to the document.
    if (iBytes.starts_with(std::string_view("<\0?\0", 4))) return DecodeUTF16(iBytes, false);
    if (iBytes.starts_with(std::string_view("\0<\0?", 4))) return DecodeUTF16(iBytes, true);
    if (iBytes.starts_with("<?xml")) {
        const std::string_view declaration = iBytes.substr(0, iBytes.find("?>"));
        const size_t at = declaration.find("encoding");
        if (at != std::string_view::npos) {
            const size_t open = declaration.find_first_of("\"'", at);
            // The closing quote must be the same character as the opening one. If either is
            // missing, close stays npos and the declared name is ignored.
            const size_t close =
                open == std::string_view::npos ? open : declaration.find(declaration[open], open + 1);
            if (close != std::string_view::npos) {
                const std::string_view name = declaration.substr(open + 1, close - open - 1);
                for (std::string_view latin :
                     {"iso-8859-1", "latin1", "windows-1252", "cp1252", "iso-8859-15"})
                    if (SameText(name, latin)) return Windows1252ToUTF8(iBytes);
            }
        }
    }
    // Other declared names, "utf-8" among them, have no influence and end up here, as does text
    // without a declaration.
    return TextFileBytesToUTF8(iBytes);
}

TRef<IXMLNode> Wrap(TXMLDocumentImpl* iDocument, pugi::xml_node iNode);
TRef<IXMLElement> WrapElement(TXMLDocumentImpl* iDocument, pugi::xml_node iNode);

// The IXMLNode part shared by documents, elements and the other nodes.
template <class I> class TXMLNodeImpl : public TInterfacedObject, public I, public IXMLNodeAccess {
public:
    std::string GetNodeName() override {
        const pugi::xml_node node = PugiNode();
        switch (node.type()) {
        case pugi::node_element:
        case pugi::node_pi:
            return node.name();
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_comment:
            return "#comment";
        case pugi::node_document:
            return "#document";
        case pugi::node_declaration:
            // The declaration is named like a processing instruction with the target xml, which
            // fits the type GetNodeType reports for it.
            return "xml";
        case pugi::node_doctype:
            return "#doctype";
        default:
            return {};
        }
    }

    TNodeType GetNodeType() override {
        switch (PugiNode().type()) {
        case pugi::node_element:
            return ELEMENT_NODE;
        case pugi::node_pcdata:
            return TEXT_NODE;
        case pugi::node_cdata:
            return CDATA_SECTION_NODE;
        case pugi::node_comment:
            return COMMENT_NODE;
        case pugi::node_document:
            return DOCUMENT_NODE;
        case pugi::node_doctype:
            return DOCUMENT_TYPE_NODE;
        default:
            return PROCESSING_INSTRUCTION_NODE; // the declaration is one too
        }
    }

    std::string GetNodeValue() override {
        const pugi::xml_node node = PugiNode();
        switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
        case pugi::node_doctype:
            return node.value();
        case pugi::node_declaration: {
            // pugixml keeps a declaration as attributes, so its data is put together again, for
            // example version="1.0" encoding="utf-8". The blank is added only before the second
            // and later attributes.
            std::string data;
            for (const pugi::xml_attribute attribute : node.attributes())
                data +=
                    fmt::format("{}{}=\"{}\"", data.empty() ? "" : " ", attribute.name(), attribute.value());
            return data;
        }
        default:
            return {};
        }
    }

    // Covers fewer kinds than GetNodeValue: a declaration or document type can be read as a value,
    // but setting one leaves it unchanged.
    void SetNodeValue(std::string_view iValue) override {
        pugi::xml_node node = PugiNode();
        switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            node.set_value(iValue.data(), iValue.size());
            break;
        default:
            break; // elements and documents have no value
        }
    }

    std::string GetText() override {
        const pugi::xml_node node = PugiNode();
        if (node.type() != pugi::node_element && node.type() != pugi::node_document) return GetNodeValue();
        // Joins text and CDATA from all levels, so <a>x<b>y</b><!--z--></a> gives "xy". Skipping
        // the holder matters when the node is the document, whose text would otherwise include
        // that of detached nodes.
        std::string text;
        ForEachDescendant(node, Owner().Holder(), [&](pugi::xml_node iNode) {
            if (iNode.type() == pugi::node_pcdata || iNode.type() == pugi::node_cdata) text += iNode.value();
        });
        return text;
    }

    void SetText(std::string_view iText) override {
        pugi::xml_node node = PugiNode();
        if (node.type() == pugi::node_document) return;
        if (node.type() != pugi::node_element) {
            SetNodeValue(iText);
            return;
        }
        // The children are moved away, not destroyed, because callers may hold wrappers for them.
        // Each Detach takes the first child out of this element, which is what ends the loop.
        while (pugi::xml_node child = node.first_child())
            Owner().Detach(child);
        // Empty text leaves the element without children, so HasChildNodes then answers false.
        if (!iText.empty()) node.append_child(pugi::node_pcdata).set_value(iText.data(), iText.size());
    }

    TRef<IXMLDocument> GetOwnerDocument() override;

    TRef<IXMLNode> GetParentNode() override {
        const pugi::xml_node parent = PugiNode().parent();
        // A parked node has the holder as its pugixml parent but must look parentless to callers.
        if (!parent || Owner().IsHolder(parent)) return nullptr;
        return Wrap(OwnerImpl(), parent);
    }

    TRef<IXMLNode> GetFirstChild() override {
        return Wrap(OwnerImpl(), Visible(PugiNode().first_child(), true));
    }
    TRef<IXMLNode> GetLastChild() override {
        return Wrap(OwnerImpl(), Visible(PugiNode().last_child(), false));
    }

    TRef<IXMLNode> GetNextSibling() override {
        // Neighbours under the holder are unrelated nodes that merely wait there, so a detached
        // node reports no siblings.
        if (IsDetached()) return nullptr;
        return Wrap(OwnerImpl(), Visible(PugiNode().next_sibling(), true));
    }

    TRef<IXMLNode> GetPreviousSibling() override {
        if (IsDetached()) return nullptr;
        return Wrap(OwnerImpl(), Visible(PugiNode().previous_sibling(), false));
    }

    std::vector<TRef<IXMLNode>> GetChildNodes() override {
        // The list is a snapshot: nodes added or removed later do not change it, so a caller may
        // alter the tree while going through it.
        std::vector<TRef<IXMLNode>> children;
        for (const pugi::xml_node child : PugiNode().children())
            if (!Owner().IsHolder(child)) children.push_back(Wrap(OwnerImpl(), child));
        return children;
    }

    bool HasChildNodes() override { return bool(Visible(PugiNode().first_child(), true)); }

    TRef<IXMLNode> AppendChild(const TRef<IXMLNode>& iNewChild) override {
        // append_move takes the node out of its present place, the holder or another parent, so no
        // removal is needed first. pugixml returns an empty node when it refuses, as for an
        // element moved into its own descendant or a child given to a text node.
        if (PugiNode().append_move(Member(iNewChild)).empty()) throw EXMLError(kCannotInsert);
        return iNewChild;
    }

    TRef<IXMLNode> InsertBefore(const TRef<IXMLNode>& iNewChild, const TRef<IXMLNode>& iRefChild) override {
        // Without a reference node there is no position to insert at, and the new child goes to
        // the end.
        if (!iRefChild) return AppendChild(iNewChild);
        const pugi::xml_node child = Member(iNewChild), reference = Member(iRefChild);
        if (reference.parent() != PugiNode()) throw EXMLError(kNotAChild);
        // The node is already in place. pugixml refuses to move a node before itself, which would
        // otherwise surface as an error.
        if (child == reference) return iNewChild;
        if (PugiNode().insert_move_before(child, reference).empty()) throw EXMLError(kCannotInsert);
        return iNewChild;
    }

    TRef<IXMLNode> RemoveChild(const TRef<IXMLNode>& iOldChild) override {
        const pugi::xml_node child = Member(iOldChild);
        // The holder is a real child of the document root in pugixml, so it is excluded by name of
        // its role and not by its parent.
        if (child.parent() != PugiNode() || Owner().IsHolder(child)) throw EXMLError(kNotAChild);
        Owner().Detach(child);
        return iOldChild;
    }

    TRef<IXMLNode> ReplaceChild(const TRef<IXMLNode>& iNewChild, const TRef<IXMLNode>& iOldChild) override {
        // Without this return, the insertion would do nothing and RemoveChild would then take the
        // node out. The pugixml nodes are compared because two wrapper objects can stand for one
        // node.
        if (Member(iNewChild) == Member(iOldChild)) return iOldChild;
        // The new child goes in first, since the old one marks the position. If the insertion is
        // refused, the exception leaves the old child where it was.
        InsertBefore(iNewChild, iOldChild);
        return RemoveChild(iOldChild);
    }

    TRef<IXMLNode> CloneNode(bool iDeep) override;

    bool IsSameNode(const TRef<IXMLNode>& iOther) override {
        // Pointers to the wrappers cannot be compared, as each lookup makes a new one. Same
        // document and same pugixml node is what counts, and a null iOther gives false.
        const auto* other = dynamic_cast<IXMLNodeAccess*>(iOther.Get());
        return other && other->OwnerImpl() == OwnerImpl() && other->PugiNode() == PugiNode();
    }

    TRef<IXMLNode> SelectSingleNode(std::string_view iXPath) override {
        // The whole query is evaluated and each hit wrapped before the first is picked, so a broad
        // expression costs as much as in SelectNodes. No hit gives null.
        auto nodes = SelectNodes(iXPath);
        return nodes.empty() ? nullptr : nodes.front();
    }

    std::vector<TRef<IXMLNode>> SelectNodes(std::string_view iXPath) override {
        std::vector<TRef<IXMLNode>> result;
        try {
            // An expression such as //b searches from the root of the tree and so reaches parked
            // nodes too. Hits under the holder are dropped when the start node is in the visible
            // tree, but kept when it is itself detached, or its own subtree could not be searched.
            const bool detached = Owner().InHolder(PugiNode());
            for (const pugi::xpath_node& found : PugiNode().select_nodes(std::string(iXPath).c_str())) {
                const pugi::xml_node node = found.node();
                // Only nodes can be wrapped, so a query for attributes such as //@id gives an
                // empty list, not an error.
                if (!node || found.attribute() || Owner().IsHolder(node)) continue;
                if (!detached && Owner().InHolder(node)) continue;
                result.push_back(Wrap(OwnerImpl(), node));
            }
        } catch (const pugi::xpath_exception& e) {
            throw EXMLError(fmt::format("XPath error in \"{}\": {}", iXPath, e.what()));
        }
        return result;
    }

    std::string GetXML(TOutputFormat iFormat) override {
        TStringWriter writer;
        // ofNone writes raw output with no white space added, and ofIndent breaks lines and
        // indents by two spaces. A further format would get line breaks with an empty indent.
        const char* indent = iFormat == ofIndent ? "  " : "";
        const unsigned flags = iFormat == ofNone ? pugi::format_raw : pugi::format_indent;
        const pugi::xml_node node = PugiNode();
        if (node.type() == pugi::node_document) {
            // Printing the document node as a whole would write the holder as well, so its
            // children are printed one by one.
            for (const pugi::xml_node child : node.children())
                if (!Owner().IsHolder(child)) child.print(writer, indent, flags, pugi::encoding_utf8);
        } else {
            node.print(writer, indent, flags, pugi::encoding_utf8);
        }
        // The text is a member of a local object, which a return statement would copy without the
        // explicit move.
        return std::move(writer.text);
    }

protected:
    TXMLDocumentImpl& Owner() const { return *OwnerImpl(); }

    // The pugixml node of a node handed in, which must belong to this document.
    pugi::xml_node Member(const TRef<IXMLNode>& iNode) const;

    bool IsDetached() const {
        // A document has no parent and so counts as detached too, which makes its sibling getters
        // return null.
        const pugi::xml_node parent = PugiNode().parent();
        return !parent || Owner().IsHolder(parent);
    }

    // iNode, or the nearest sibling in the given direction that is not the holder.
    pugi::xml_node Visible(pugi::xml_node iNode, bool iForward) const {
        // The holder is appended when first needed and later nodes can land behind it, so it may
        // be first, last or between real children.
        while (iNode && Owner().IsHolder(iNode))
            iNode = iForward ? iNode.next_sibling() : iNode.previous_sibling();
        return iNode;
    }
};

// The document node and the owner of the tree. Wrappers hold a reference to this object, so the
// tree stays alive as long as any node of it is held, even after the caller has let go of the
// document.
class TXMLDocumentImpl final : public TXMLNodeImpl<IXMLDocument> {
public:
    TXMLDocumentImpl() : fDocument(std::make_unique<pugi::xml_document>()) {}

    pugi::xml_node PugiNode() const override { return *fDocument; }
    // Node methods change the document through this pointer, while the accessor itself has to be
    // const for use in const helpers.
    TXMLDocumentImpl* OwnerImpl() const override { return const_cast<TXMLDocumentImpl*>(this); }

    pugi::xml_node Holder() const { return fHolder; }
    // The first test is needed because, before a holder exists, fHolder is a null node and would
    // equal any other null node.
    bool IsHolder(pugi::xml_node iNode) const { return fHolder && iNode == fHolder; }
    bool InHolder(pugi::xml_node iNode) const {
        for (pugi::xml_node node = iNode; node; node = node.parent())
            if (IsHolder(node)) return true;
        return false;
    }
    // Whether the node is in this document's current tree (not in one replaced by a load).
    bool Contains(pugi::xml_node iNode) const { return iNode && iNode.root() == PugiNode(); }

    // Made on first use, so a document that is only loaded and read has no holder. Each Install
    // clears it, and the next call then builds one in the new tree.
    pugi::xml_node HolderForNewNodes() {
        if (!fHolder) {
            fHolder = fDocument->append_child(pugi::node_element);
            fHolder.set_name(kDetachedHolder);
        }
        return fHolder;
    }
    void Detach(pugi::xml_node iNode) {
        // Only the declaration (and a document type) cannot wait under an element.
        if (HolderForNewNodes().append_move(iNode).empty()) throw EXMLError(kCannotRemove);
    }

    TRef<IXMLElement> GetDocumentElement() override { return WrapElement(this, DocumentElement()); }

    void SetDocumentElement(const TRef<IXMLElement>& iElement) override {
        const pugi::xml_node element = Member(iElement);
        if (element.type() != pugi::node_element) throw EXMLError(kCannotInsert);
        const pugi::xml_node old = DocumentElement();
        if (old == element) return;
        // Placing the new element before the old one keeps its position among the comments and
        // instructions around it. It also has to leave first when it is a descendant of the old
        // element, or it would be parked along with it.
        if (old) {
            fDocument->insert_move_before(element, old);
            Detach(old);
        } else {
            fDocument->append_move(element);
        }
    }

    bool GetPreserveWhiteSpace() override { return fPreserveWhiteSpace; }
    // Takes effect at the next load; a tree that is already parsed keeps the white space it has.
    void SetPreserveWhiteSpace(bool iPreserve) override { fPreserveWhiteSpace = iPreserve; }

    TRef<IXMLElement> CreateElement(std::string_view iTagName) override {
        // The element starts out under the holder, so it has an owner document but no parent until
        // it is inserted.
        pugi::xml_node element = HolderForNewNodes().append_child(pugi::node_element);
        element.set_name(std::string(iTagName).c_str());
        return WrapElement(this, element);
    }
    TRef<IXMLNode> CreateTextNode(std::string_view iData) override {
        return Create(pugi::node_pcdata, {}, iData);
    }
    TRef<IXMLNode> CreateComment(std::string_view iData) override {
        return Create(pugi::node_comment, {}, iData);
    }
    TRef<IXMLNode> CreateCDATASection(std::string_view iData) override {
        return Create(pugi::node_cdata, {}, iData);
    }
    TRef<IXMLNode> CreateProcessingInstruction(std::string_view iTarget, std::string_view iData) override {
        return Create(pugi::node_pi, iTarget, iData);
    }

    std::vector<TRef<IXMLElement>> GetElementsByTagName(std::string_view iName) override {
        return ElementsByTagName(PugiNode(), iName);
    }

    std::vector<TRef<IXMLElement>> ElementsByTagName(pugi::xml_node iStart, std::string_view iName) {
        std::vector<TRef<IXMLElement>> result;
        // iStart itself is not among the results. A detached start node works as well, because the
        // holder lies above it and the skip is never met.
        ForEachDescendant(iStart, fHolder, [&](pugi::xml_node iNode) {
            if (iNode.type() == pugi::node_element && (iName == "*" || iName == iNode.name()))
                result.push_back(WrapElement(this, iNode));
        });
        return result;
    }

    bool LoadXML(std::string_view iText) override {
        // Parsing goes into a separate tree, so the current one is untouched until Install. A
        // failed load installs an empty tree, which means no content of the previous document
        // remains visible after an error.
        auto parsed = std::make_unique<pugi::xml_document>();
        unsigned options =
            pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;
        // By default pugixml drops text that consists only of white space, such as the line breaks
        // between elements.
        if (fPreserveWhiteSpace) options |= pugi::parse_ws_pcdata;
        const pugi::xml_parse_result result =
            parsed->load_buffer(iText.data(), iText.size(), options, pugi::encoding_utf8);
        fParseError = {};
        // A document without an element is not an error here; callers that need one check.
        if (!result && result.status != pugi::status_no_document_element) {
            fParseError.ErrorCode = result.status;
            fParseError.Reason = result.description();
            LineAndPosition(iText, result.offset, fParseError.Line, fParseError.LinePos);
            Install(std::make_unique<pugi::xml_document>());
            return false;
        }
        // The parser accepts any nesting, so the limit is checked on the finished tree, before it
        // becomes visible.
        if (const pugi::xml_node tooDeep = FirstTooDeep(*parsed)) {
            fParseError.ErrorCode = kXMLErrorTooDeep;
            fParseError.Reason = fmt::format("Elements nested deeper than {} levels", kMaxXMLDepth);
            LineAndPosition(iText, tooDeep.offset_debug(), fParseError.Line, fParseError.LinePos);
            Install(std::make_unique<pugi::xml_document>());
            return false;
        }
        Install(std::move(parsed));
        return true;
    }

    bool Load(const std::string& iFileName) override {
        std::optional<std::string> bytes;
        try {
            bytes = ReadRegularFileIfExists(iFileName);
        } catch (const EOSError& e) {
            // Nothing was parsed, so there is no line or position to report and both are zero.
            fParseError = {pugi::status_io_error, 0, 0, e.Message()};
            Install(std::make_unique<pugi::xml_document>());
            return false;
        }
        if (!bytes) {
            fParseError = {pugi::status_file_not_found, 0, 0, fmt::format("File not found: {}", iFileName)};
            Install(std::make_unique<pugi::xml_document>());
            return false;
        }
        // LoadXML takes its text as UTF-8 whatever the declaration says, so the bytes have to be
        // decoded before.
        return LoadXML(DecodeXMLFileBytes(*bytes));
    }

    TXMLParseError GetParseError() override { return fParseError; }

    void Save(const std::string& iFileName, TOutputFormat iFormat) override {
        WriteFileAtomic(iFileName, GetXML(iFormat));
    }

    // Puts a declaration with the given encoding in front; one that is there
    // already is reused, so the document never holds two.
    void SetDeclaration(const char* iEncoding) {
        // XML allows the declaration only at the very start, so one found further back is moved
        // and not just updated.
        pugi::xml_node declaration = fDocument->find_child(
            [](pugi::xml_node iNode) { return iNode.type() == pugi::node_declaration; });
        if (!declaration)
            declaration = fDocument->prepend_child(pugi::node_declaration);
        else if (declaration != fDocument->first_child())
            fDocument->prepend_move(declaration);
        // All attributes are dropped, a standalone one included, and written anew, because XML
        // requires version to come before encoding.
        while (const pugi::xml_attribute attribute = declaration.first_attribute())
            declaration.remove_attribute(attribute);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = iEncoding;
    }

    TRef<IXMLNode> CloneDocument(bool iDeep) {
        TRef<TXMLDocumentImpl> copy = MakeRef<TXMLDocumentImpl>();
        // A copy without depth is an empty document with the same white space setting. Parked
        // nodes and the last parse error are not carried over.
        copy->fPreserveWhiteSpace = fPreserveWhiteSpace;
        if (iDeep)
            for (const pugi::xml_node child : fDocument->children())
                if (!IsHolder(child)) copy->fDocument->append_copy(child);
        return TRef<IXMLNode>(copy.Get());
    }

private:
    pugi::xml_node DocumentElement() const {
        // The holder is an element below the root as well and may come first, so the type alone
        // does not identify the document element.
        for (const pugi::xml_node child : fDocument->children())
            if (child.type() == pugi::node_element && !IsHolder(child)) return child;
        return {};
    }

    TRef<IXMLNode> Create(pugi::xml_node_type iType, std::string_view iName, std::string_view iValue) {
        pugi::xml_node node = HolderForNewNodes().append_child(iType);
        // Only processing instructions pass a name; the other kinds pass an empty one and keep
        // none.
        if (!iName.empty()) node.set_name(std::string(iName).c_str());
        node.set_value(iValue.data(), iValue.size());
        return Wrap(this, node);
    }

    // Nodes handed out earlier may point into the old tree: keep it alive.
    void Install(std::unique_ptr<pugi::xml_document> iDocument) {
        // A tree without children can have no wrappers pointing into it and is let go. One that
        // holds only the holder still has a child and is kept, since its parked nodes may be in
        // use. Kept trees are freed with the document, so repeated loads on one object add up.
        if (fDocument->first_child()) fReplaced.push_back(std::move(fDocument));
        fDocument = std::move(iDocument);
        // The old holder belongs to the replaced tree. Keeping it would send new nodes there,
        // where Member refuses them.
        fHolder = pugi::xml_node();
    }

    // Walks without recursion, as the depth of the input is not yet known to be bounded. The
    // document counts as 0, its element as 1, and text nodes count too: in <a><b>t</b></a>, b is
    // at 2 and t at 3. Returns the first node deeper than kMaxXMLDepth, or an empty node.
    static pugi::xml_node FirstTooDeep(const pugi::xml_document& iDocument) {
        int depth = 0;
        pugi::xml_node current = iDocument;
        for (;;) {
            if (depth > kMaxXMLDepth) return current;
            if (current.first_child()) {
                current = current.first_child();
                ++depth;
                continue;
            }
            while (depth > 0 && !current.next_sibling()) {
                current = current.parent();
                --depth;
            }
            // Back at the document with nothing left to visit, so no node was too deep.
            if (depth == 0) return {};
            current = current.next_sibling();
        }
    }

    std::unique_ptr<pugi::xml_document> fDocument;
    std::vector<std::unique_ptr<pugi::xml_document>> fReplaced;
    pugi::xml_node fHolder;
    bool fPreserveWhiteSpace = false;
    TXMLParseError fParseError;
};

// A node that is neither a document nor an element.
class TXMLPlainNode final : public TXMLNodeImpl<IXMLNode> {
public:
    TXMLPlainNode(TXMLDocumentImpl* iDocument, pugi::xml_node iNode) : fDocument(iDocument), fNode(iNode) {}
    pugi::xml_node PugiNode() const override { return fNode; }
    TXMLDocumentImpl* OwnerImpl() const override { return fDocument.Get(); }

private:
    // This reference keeps the tree alive. The pugixml handle below owns nothing and would dangle
    // without it.
    TRef<TXMLDocumentImpl> fDocument;
    pugi::xml_node fNode;
};

class TXMLElementNode final : public TXMLNodeImpl<IXMLElement> {
public:
    TXMLElementNode(TXMLDocumentImpl* iDocument, pugi::xml_node iNode) : fDocument(iDocument), fNode(iNode) {}
    pugi::xml_node PugiNode() const override { return fNode; }
    TXMLDocumentImpl* OwnerImpl() const override { return fDocument.Get(); }

    std::string GetTagName() override { return fNode.name(); }

    std::string GetAttribute(std::string_view iName) override {
        const pugi::xml_attribute attribute = Find(iName);
        // A missing attribute and an empty one both give "", so HasAttribute is needed to tell
        // them apart.
        return attribute ? attribute.value() : std::string();
    }

    bool HasAttribute(std::string_view iName) override { return bool(Find(iName)); }

    void SetAttribute(std::string_view iName, std::string_view iValue) override {
        pugi::xml_attribute attribute = Find(iName);
        // An existing attribute keeps its place and a new one goes to the end. The name is copied
        // into a string because pugixml needs a terminating zero, which a view does not promise.
        if (!attribute) attribute = fNode.append_attribute(std::string(iName).c_str());
        attribute.set_value(iValue.data(), iValue.size());
    }

    void RemoveAttribute(std::string_view iName) override {
        if (const pugi::xml_attribute attribute = Find(iName)) fNode.remove_attribute(attribute);
    }

    std::vector<std::string> GetAttributeNames() override {
        std::vector<std::string> names;
        for (const pugi::xml_attribute attribute : fNode.attributes())
            names.emplace_back(attribute.name());
        return names;
    }

    std::vector<TRef<IXMLElement>> GetElementsByTagName(std::string_view iName) override {
        return fDocument->ElementsByTagName(fNode, iName);
    }

private:
    // Compares names exactly, case included, and works on the view without copying it. Gives an
    // empty attribute, which tests false, when there is none.
    pugi::xml_attribute Find(std::string_view iName) const {
        for (pugi::xml_attribute attribute = fNode.first_attribute(); attribute;
             attribute = attribute.next_attribute())
            if (iName == attribute.name()) return attribute;
        return {};
    }

    TRef<TXMLDocumentImpl> fDocument;
    pugi::xml_node fNode;
};

template <class I> TRef<IXMLDocument> TXMLNodeImpl<I>::GetOwnerDocument() {
    // As in the DOM, the document itself has no owner document, so callers that accept any node
    // must handle null.
    if (PugiNode().type() == pugi::node_document) return nullptr;
    return TRef<IXMLDocument>(OwnerImpl());
}

template <class I> pugi::xml_node TXMLNodeImpl<I>::Member(const TRef<IXMLNode>& iNode) const {
    const auto* access = dynamic_cast<IXMLNodeAccess*>(iNode.Get());
    // A null node fails the cast and lands here too. The owner check alone is not enough: after a
    // reload, older nodes still name this document as owner but live in a replaced tree, and
    // pugixml cannot move nodes between trees.
    if (!access || access->OwnerImpl() != OwnerImpl() || !Owner().Contains(access->PugiNode()))
        throw EXMLError(kNotInThisDocument);
    const pugi::xml_node node = access->PugiNode();
    if (node.type() == pugi::node_document) throw EXMLError(kCannotInsert);
    return node;
}

template <class I> TRef<IXMLNode> TXMLNodeImpl<I>::CloneNode(bool iDeep) {
    const pugi::xml_node node = PugiNode();
    if (node.type() == pugi::node_document) return Owner().CloneDocument(iDeep);
    pugi::xml_node holder = Owner().HolderForNewNodes();
    // Depth makes a difference only for elements, so other nodes are copied whole. The copy waits
    // under the holder like a newly created node.
    if (iDeep || node.type() != pugi::node_element) return Wrap(OwnerImpl(), holder.append_copy(node));
    // A shallow copy of an element takes its name and attributes and leaves out the children.
    pugi::xml_node copy = holder.append_child(pugi::node_element);
    copy.set_name(node.name());
    for (const pugi::xml_attribute attribute : node.attributes())
        copy.append_copy(attribute);
    return Wrap(OwnerImpl(), copy);
}

// A null node gives null, which lets callers pass on a missing child or sibling without a test.
// Each call makes a new wrapper, so nodes have to be compared with IsSameNode and not by pointer.
TRef<IXMLNode> Wrap(TXMLDocumentImpl* iDocument, pugi::xml_node iNode) {
    if (!iNode) return nullptr;
    switch (iNode.type()) {
    case pugi::node_element:
        return MakeRef<TXMLElementNode>(iDocument, iNode);
    case pugi::node_document:
        // Only the root of the current tree is the document. For a node at the top of a replaced
        // tree the parent is therefore null.
        return iNode == iDocument->PugiNode() ? TRef<IXMLNode>(iDocument) : nullptr;
    default:
        return MakeRef<TXMLPlainNode>(iDocument, iNode);
    }
}

TRef<IXMLElement> WrapElement(TXMLDocumentImpl* iDocument, pugi::xml_node iNode) {
    if (!iNode || iNode.type() != pugi::node_element) return nullptr;
    return MakeRef<TXMLElementNode>(iDocument, iNode);
}

TXMLDocumentImpl& ImplOf(const TRef<IXMLDocument>& iDocument) {
    // Saving needs SetDeclaration, which is not part of the interface, so null or a document of
    // another implementation is refused.
    auto* impl = dynamic_cast<TXMLDocumentImpl*>(iDocument.Get());
    if (!impl) throw EXMLError(kNotInThisDocument);
    return *impl;
}

[[noreturn]] void RaiseParseError(const TXMLParseError& iError) {
    // fmt::runtime is needed because the format string is not checked at compile time; it must
    // accept the code, line, position and reason in this order.
    throw EXMLError(fmt::format(fmt::runtime(kXMLErrorFormat), iError.ErrorCode, iError.Line, iError.LinePos,
                                iError.Reason));
}

} // namespace

std::string DecodeXMLBytes(std::string_view iBytes) {
    return DecodeXMLFileBytes(iBytes);
}

TRef<IXMLDocument> CreateXMLDocument() {
    return MakeRef<TXMLDocumentImpl>();
}

TRef<IXMLDocument> LoadXMLFromString(std::string_view iText) {
    TRef<IXMLDocument> document = CreateXMLDocument();
    // Only parse errors raise. Empty text passes and gives a document without an element, so
    // callers that need one must check.
    if (!document->LoadXML(iText)) RaiseParseError(document->GetParseError());
    return document;
}

TRef<IXMLDocument> LoadXMLFromString(std::u16string_view iText) {
    // The text is converted first, so a declaration naming utf-16 does no harm: LoadXML parses it
    // as UTF-8 regardless.
    return LoadXMLFromString(UTF16ToUTF8(iText));
}

namespace {

TRef<IXMLDocument> LoadXMLFromBytes(const std::string& iFileName, const std::optional<std::string>& bytes) {
    // A missing file raises EOSError with ENOENT and not EXMLError, so callers can tell it from
    // bad content.
    if (!bytes)
        throw EOSError(ENOENT, fmt::format("Cannot open file \"{}\". {}", iFileName, std::strerror(ENOENT)));
    TRef<IXMLDocument> document = CreateXMLDocument();
    if (!document->LoadXML(DecodeXMLFileBytes(*bytes))) RaiseParseError(document->GetParseError());
    // Stricter than LoadXMLFromString: a file that parses but has no element is refused.
    if (!document->GetDocumentElement()) throw EXMLError(Translate(kNotAValidXMLFile));
    return document;
}

} // namespace

TRef<IXMLDocument> LoadXMLFromFile(const std::string& iFileName) {
    return LoadXMLFromBytes(iFileName, ReadRegularFileIfExists(iFileName));
}

std::string SaveXMLToUTF8(const TRef<IXMLDocument>& iDocument, TOutputFormat iFormat) {
    // This changes the caller's document, which keeps the declaration after the call. It has to
    // come before GetXML to be part of the output.
    ImplOf(iDocument).SetDeclaration("utf-8");
    return iDocument->GetXML(iFormat);
}

std::u16string SaveXMLToUTF16(const TRef<IXMLDocument>& iDocument, TOutputFormat iFormat) {
    ImplOf(iDocument).SetDeclaration("utf-16");
    // GetXML produces UTF-8 in any case, and this conversion makes the text agree with the utf-16
    // just declared.
    return UTF8ToUTF16(iDocument->GetXML(iFormat));
}

void SaveXMLToFile(const TRef<IXMLDocument>& iDocument, const std::string& iFileName, TOutputFormat iFormat) {
    // The complete text is built before the write begins, so an error while producing it leaves
    // the file as it was.
    WriteFileAtomic(iFileName, SaveXMLToUTF8(iDocument, iFormat));
}

TRef<IXMLElement> AddXMLTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                    std::string_view iText) {
    TRef<IXMLDocument> document = Supports<IXMLDocument>(iParent);
    // The parent may be the document itself, for which GetOwnerDocument gives null; that is why
    // the cast is tried first.
    if (!document) document = iParent->GetOwnerDocument();
    TRef<IXMLElement> element = document->CreateElement(iName);
    element->SetText(iText);
    // The element gets its text while still detached. If the parent refuses it, the exception
    // leaves the visible tree unchanged.
    iParent->AppendChild(TRef<IXMLNode>(element.Get()));
    return element;
}

std::string GetElementAttribute(const TRef<IXMLNode>& iNode, std::string_view iName) {
    const TRef<IXMLElement> element = Supports<IXMLElement>(iNode);
    // For a text node the message reads "Not an element: #text", and for a null node it ends in
    // nil. An element that lacks the attribute does not raise and gives an empty string.
    if (!element) throw EXMLError("Not an element: " + (iNode ? iNode->GetNodeName() : std::string("nil")));
    return element->GetAttribute(iName);
}

} // namespace korvandi
