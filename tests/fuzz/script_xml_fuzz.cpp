// Feeds arbitrary bytes to the XML DOM of scripts the way a script loads a
// document: as the text of LoadXML (first byte even) or as the content of a
// memory stream given to LoadFromStream (first byte odd: UTF-16 with its byte
// order mark, UTF-8 with or without one, or bytes that are neither). A load
// that fails must describe its error within the text; a document that loaded
// is walked as a script walks it (children, attributes, character data, the
// binary text of the first child) and must write a text that loads again and
// is then written the very same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/text.h"
#include "script/host/script_classes.h"
#include "script/host/script_xml.h"
#include "script/script_runtime.h"
#include "script_fuzz_support.h"

using namespace korvandi;
using korvandi::test::ScriptFuzzFail;

namespace {

// At most this many nodes of a document are visited.
constexpr int kMaxNodes = 2000;

TScriptXmlNode& NewDocument(TNativeRef& oKeep) {
    oKeep = TScriptXmlFunctions::CreateXMLDoc();
    return ScriptXmlNodeOf(oKeep);
}

void Visit(TScriptXmlNode& iNode, int& ioBudget) {
    if (--ioBudget < 0) return;
    iNode.GetNodeName();
    iNode.GetNodeValue();
    const int type = iNode.GetNodeType();
    if (type == 3 || type == 4 || type == 8) {
        const int length = iNode.GetLength();
        if (length < 0 || iNode.SubstringData(0, length) != iNode.GetData())
            ScriptFuzzFail("character data does not hold its own length");
    }
    if (TNativeRef attributes = iNode.GetAttributes()) {
        auto& list = static_cast<TScriptXmlList&>(*attributes.Get());
        for (int i = 0; i < list.GetLength() && i < 64; ++i) {
            const TNativeRef item = list.GetItem(i);
            TScriptXmlNode& attribute = ScriptXmlNodeOf(item);
            const std::string byName = iNode.Native<IXMLElement>().GetAttribute(UTF16ToUTF8(attribute.GetName()));
            if (byName != UTF16ToUTF8(attribute.GetValue()))
                ScriptFuzzFail("an attribute reads differently by name");
            attribute.GetXML();
        }
    }
    TNativeRef children = iNode.GetChildNodes();
    auto& list = static_cast<TScriptXmlList&>(*children.Get());
    for (TNativeRef child = list.NextNode(); child && ioBudget > 0; child = list.NextNode())
        Visit(ScriptXmlNodeOf(child), ioBudget);
}

std::string Written(TScriptXmlNode& iDocument) {
    return UTF16ToUTF8(iDocument.GetXML());
}

void Check(std::string_view iBytes, bool iAsStream) {
    TNativeRef keep;
    TScriptXmlNode& document = NewDocument(keep);
    bool loaded;
    std::string text;
    if (iAsStream) {
        TNativeRef stream = TScriptStream::CreateMemory();
        auto& memory = static_cast<TScriptStream&>(*stream.Get());
        memory.WriteBuffer(std::string(iBytes), static_cast<int>(iBytes.size()));
        memory.SetPosition(0);
        loaded = document.LoadFromStream(stream);
        text = std::string(iBytes);
    } else {
        const std::u16string wide = UTF8ToUTF16(iBytes);
        text = UTF16ToUTF8(wide);
        loaded = document.LoadXML(wide);
    }
    if (!loaded) {
        TNativeRef error = document.GetParseError();
        auto& parseError = static_cast<TScriptXmlParseError&>(*error.Get());
        if (parseError.GetFilePos() < 0 || (!iAsStream && static_cast<size_t>(parseError.GetFilePos()) > text.size()))
            ScriptFuzzFail("a parse error outside the text: " + std::to_string(parseError.GetFilePos()));
        parseError.GetSrcText();
        parseError.GetReason();
        return;
    }
    int budget = kMaxNodes;
    Visit(document, budget);
    if (TNativeRef root = document.GetDocumentElement()) {
        TScriptXmlNode& element = ScriptXmlNodeOf(root);
        element.GetText();
        // The first child element's text as base64, as GetNodeTextBinary reads it.
        if (TNativeRef child = element.GetFirstChild(); child && ScriptXmlNodeOf(child).GetNodeType() == 1) {
            TNativeRef target = TScriptStream::CreateMemory();
            TScriptXmlFunctions::GetNodeTextBinary(root, UTF16ToUTF8(ScriptXmlNodeOf(child).GetNodeName()), target);
        }
    }
    const std::string first = Written(document);
    TNativeRef againKeep;
    TScriptXmlNode& again = NewDocument(againKeep);
    if (!again.LoadXML(UTF8ToUTF16(first))) ScriptFuzzFail("what the document wrote does not load:\n" + first);
    const std::string second = Written(again);
    TNativeRef thirdKeep;
    TScriptXmlNode& third = NewDocument(thirdKeep);
    if (!third.LoadXML(UTF8ToUTF16(second)) || Written(third) != second)
        ScriptFuzzFail("the document writes differently once read back:\n" + second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    try {
        Check(bytes, (iData[0] & 1) != 0);
    } catch (const TScriptThrow&) {
        // What a script can catch: a DOM call the document refuses.
    }
    return 0;
}
