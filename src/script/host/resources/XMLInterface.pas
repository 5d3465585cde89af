// The XML DOM of scripts: documents they build, load, query (XPath) and save,
// and the nodes the API's methods take and return. Texts are UTF-16.

type
  TNodeType = Integer;
  XmlString = WideString;
  XmlChar = WideChar;
  TOutputFormat = (ofNone, ofFlat, ofIndent);

  IXMLElement = interface(IUnknown) ['{C858C4E1-FB3F-4C98-8BDE-671E060D17B9}'];
  IXMLDocument = interface(IUnknown) ['{59A76970-451C-4343-947C-242EFF17413C}'];
  IXMLNodeList = interface(IUnknown) ['{66AF674E-4697-4356-ACCC-4258DA138EA1}'];
  IXMLNamedNodeMap = interface(IUnknown) ['{87964B1D-F6CC-46D2-A602-67E198C8BFF5}'];

  IUnicodeStream = interface(IUnknown) ['{F3ECA11F-EA18-491C-B59A-4203D5DC8CCA}']
    Function GetCodePage : Word;
    Procedure SetCodePage( const CodePage : Word);
    Function GetOutputFormat : TOutputFormat;
    Procedure SetOutputFormat( const Value : TOutputFormat);
    Procedure IncreaseIndent;
    Procedure DecreaseIndent;
    Procedure WriteIndent( const ForceNextLine : Boolean);
    Procedure UndoRead;
    Function ProcessChar( var Char : XmlChar) : Boolean;
    Function GetNextString( var ReadString : XmlString; const Len : Integer) : Boolean;
    Procedure WriteOutputChar( const OutChar : XmlChar);
    Function GetOutputBuffer : XmlString;
    Function OutputBufferLen : Integer;
    Procedure ClearOutputBuffer;
    Procedure WriteString( Value : XmlString);
  end;

  IXMLParseError = interface(IUnknown) ['{546E9AE4-4E1E-4014-B0B8-4F024C797544}']
    Function GetErrorCode : Integer;
    Function GetFilePos : Integer;
    Function GetLine : Integer;
    Function GetLinePos : Integer;
    Function GetReason : string;
    Function GetSrcText : XmlString;
    Function GetURL : string;
  end;

  IXMLNode = interface(IUnknown) ['{F4D7D3DE-C6EC-4191-8E35-F652C2705E81}']
    Function GetAttributes : IXMLNamedNodeMap;
    Function GetChildNodes : IXMLNodeList;
    Function GetFirstChild : IXMLNode;
    Function GetLastChild : IXMLNode;
    Function GetNextSibling : IXMLNode;
    Function GetNodeName : XmlString;
    Function GetNodeType : TNodeType;
    Function GetNodeValue : XmlString;
    Function GetOwnerDocument : IXMLDocument;
    Function GetParentNode : IXMLNode;
    Function GetPreviousSibling : IXMLNode;
    Procedure SetNodeValue( const Value : XmlString);
    Procedure SetParentNode( const Parent : IXMLNode);
    Function InsertBefore( const NewChild, RefChild : IXMLNode) : IXMLNode;
    Function ReplaceChild( const NewChild, OldChild : IXMLNode) : IXMLNode;
    Function RemoveChild( const OldChild : IXMLNode) : IXMLNode;
    Function AppendChild( const NewChild : IXMLNode) : IXMLNode;
    Function HasChildNodes : Boolean;
    Function CloneNode( const Deep : Boolean) : IXMLNode;
    Function GetText : XmlString;
    Procedure SetText( const Value : XmlString);
    Procedure WriteToStream( const OutputStream : IUnicodeStream);
    Function SelectSingleNode( Pattern : string) : IXMLNode;
    Function SelectNodes( Pattern : string) : IXMLNodeList;
    Function GetXML : XmlString;
  end;

  IXMLCustomList = interface(IUnknown) ['{6520A0BC-8738-4E40-8CDB-33713DED32ED}']
    Function GetLength : Integer;
    Function GetItem( const Index : Integer) : IXMLNode;
    Function Add( const XMLNode : IXMLNode) : Integer;
    Function IndexOf( const XMLNode : IXMLNode) : Integer;
    Procedure Insert( const Index : Integer; const XMLNode : IXMLNode);
    Function Remove( const XMLNode : IXMLNode) : Integer;
    Procedure Delete( const Index : Integer);
    Procedure Clear;
  end;

  IXMLNodeList = interface(IXMLCustomList) ['{66AF674E-4697-4356-ACCC-4258DA138EA1}']
    Function AddNode( const Arg : IXMLNode) : IXMLNode;
    Procedure Reset;
    Function NextNode : IXMLNode;
  end;

  IXMLNamedNodeMap = interface(IXMLCustomList) ['{87964B1D-F6CC-46D2-A602-67E198C8BFF5}']
    Function GetNamedItem( const Name : XmlString) : IXMLNode;
    Function SetNamedItem( const Arg : IXMLNode) : IXMLNode;
    Function RemoveNamedItem( const Name : XmlString) : IXMLNode;
  end;

  IXMLDocumentFragment = interface(IXMLNode) ['{A21A11BF-E489-4416-9607-172EFA2CFE45}']
  end;

  IXMLCharacterData = interface(IXMLNode) ['{613A6538-A0DC-49BC-AFA6-D8E611176B86}']
    Function GetData : XmlString;
    Function GetLength : Integer;
    Procedure SetData( const Value : XmlString);
    Function SubstringData( const Offset, Count : Integer) : XmlString;
    Procedure AppendData( const Arg : XmlString);
    Procedure InsertData( const Offset : Integer; const Arg : XmlString);
    Procedure DeleteData( const Offset, Count : Integer);
    Procedure ReplaceData( const Offset, Count : Integer; const Arg : XmlString);
  end;

  IXMLText = interface(IXMLCharacterData) ['{0EC46ED2-AB58-4DC9-B964-965615248564}']
    Function SplitText( const Offset : Integer) : IXMLText;
  end;

  IXMLComment = interface(IXMLCharacterData) ['{B094A54C-039F-4ED7-9331-F7CF5A711EDA}']
  end;

  IXMLCDATASection = interface(IXMLText) ['{CF58778D-775D-4299-884C-F1DC61925D54}']
  end;

  IXMLDocumentType = interface(IXMLText) ['{E956F945-E8F6-4589-BF8D-D4DC23DE1089}']
  end;

  IXMLProcessingInstruction = interface(IXMLNode) ['{AF449E32-2615-4EF7-82B6-B2E9DCCE9FC3}']
    Function GetData : XmlString;
    Function GetTarget : XmlString;
  end;

  IXMLAttr = interface(IXMLNode) ['{10796B8E-FBAC-4ADF-BDD8-E4BBC5A5196F}']
    Function GetName : XmlString;
    Function GetSpecified : Boolean;
    Function GetValue : XmlString;
    Procedure SetValue( const Value : XmlString);
  end;

  IXMLEntityReference = interface(IXMLNode) ['{4EC18B2B-BD52-464D-BAD1-1FBE2C445989}']
  end;

  IXMLDocument = interface(IXMLNode) ['{59A76970-451C-4343-947C-242EFF17413C}']
    Function GetDocType : IXMLDocumentType;
    Function GetDocumentElement : IXMLElement;
    Procedure SetDocumentElement( const Value : IXMLElement);
    Function GetPreserveWhiteSpace : Boolean;
    Procedure SetPreserveWhiteSpace( const Value : Boolean);
    Function CreateAttribute( const Name : XmlString) : IXMLAttr;
    Function CreateCDATASection( const Data : XmlString) : IXMLCDATASection;
    Function CreateComment( const Data : XmlString) : IXMLComment;
    Function CreateDocType( const Data : XmlString) : IXMLDocumentType;
    Function CreateDocumentFragment : IXMLDocumentFragment;
    Function CreateElement( const TagName : XmlString) : IXMLElement;
    Function CreateEntityReference( const Name : XmlString) : IXMLEntityReference;
    Function CreateProcessingInstruction( const Target, Data : XmlString) : IXMLProcessingInstruction;
    Function CreateTextNode( const Data : XmlString) : IXMLText;
    Function GetElementsByTagName( const TagName : XmlString) : IXMLNodeList;
    Function Load( const FileName : string) : Boolean;
    Function LoadFromStream( const Stream : TStream) : Boolean;
    Procedure Save( const FileName : string; const OutputFormat : TOutputFormat);
    Procedure SaveToStream( const OutputStream : TStream; const OutputFormat : TOutputFormat);
    Function LoadXML( const XML : XmlString) : Boolean;
    Function GetParseError : IXMLParseError;
  end;

  IXMLElement = interface(IXMLNode) ['{C858C4E1-FB3F-4C98-8BDE-671E060D17B9}']
    Function GetTagName : XmlString;
    Function GetAttribute( const Name : XmlString) : XmlString;
    Procedure SetAttribute( const Name, Value : XmlString);
    Procedure RemoveAttribute( const Name : XmlString);
    Function GetAttributeNode( const Name : XmlString) : IXMLAttr;
    Function SetAttributeNode( const NewAttr : IXMLAttr) : IXMLAttr;
    Function RemoveAttributeNode( const OldAttr : IXMLAttr) : IXMLAttr;
    Function GetElementsByTagName( const Name : XmlString) : IXMLNodeList;
    Procedure Normalize;
  end;

function CreateXMLDoc: IXMLDocument;
function GetNodeTextBinary(parentNode: IXMLNode; nodeTag: string; value: TStream): Boolean;
function SetNodeTextBinary(parentNode: IXMLNode; nodeTag: string; const value: TStream): IXMLNode;
