// The SQL layer's interfaces (database/sql_connection.h) as scripts see them,
// each method in the slot of the native method of the same name. Column and
// parameter indexes count from 1. The layer has no sequences, notifications,
// large objects, metadata or stored procedures of its own: those interfaces
// are declared without methods, so scripts that only name them compile.

type
  TZSQLType = (stString, stInteger, stFloat, stTime, stTimestamp);
  TZTransactIsolationLevel = (tiNone, tiReadUncommitted, tiReadCommitted, tiRepeatableRead, tiSerializable);
  TZProtocols = array of string;

  IZSequence = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B01}']
  end;

  IZNotification = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B02}']
  end;

  IZBlob = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B03}']
  end;

  IZResultSetMetadata = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B04}']
  end;

  IZResultSet = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B05}']
    function Next: Boolean;
    function First: Boolean;
    function GetColumnCount: Integer;
    function IsNull(ColumnIndex: Integer): Boolean;
    function GetString(ColumnIndex: Integer): string;
    function GetInt(ColumnIndex: Integer): Integer;
    function GetLong(ColumnIndex: Integer): Int64;
    function GetFloat(ColumnIndex: Integer): Single;
    function GetTime(ColumnIndex: Integer): TDateTime;
    function GetTimestamp(ColumnIndex: Integer): TDateTime;
  end;

  IZPreparedStatement = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B07}']
    procedure SetNull(ParameterIndex: Integer; SQLType: TZSQLType);
    procedure SetInt(ParameterIndex: Integer; Value: Int64);
    procedure SetFloat(ParameterIndex: Integer; Value: Single);
    procedure SetString(ParameterIndex: Integer; Value: string);
    procedure SetTime(ParameterIndex: Integer; Value: TDateTime);
    procedure SetTimestamp(ParameterIndex: Integer; Value: TDateTime);
    procedure SetValue(ParameterIndex: Integer; Value: Variant);
    function ExecuteQuery: IZResultSet;
    function ExecuteUpdate: Integer;
    procedure Execute;
  end;

  IZCallableStatement = interface(IZPreparedStatement) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B06}']
  end;

  IZStatement = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B08}']
    procedure Execute(SQL: string);
    function ExecuteUpdate(SQL: string): Integer;
    function ExecuteQuery(SQL: string): IZResultSet;
  end;

  IZDatabaseMetadata = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B09}']
  end;

  IZConnection = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B0A}']
    procedure Open;
    function IsClosed: Boolean;
    procedure Close;
    function CreateStatement: IZStatement;
    function PrepareStatement(SQL: string): IZPreparedStatement;
    procedure SetAutoCommit(Value: Boolean);
    function GetAutoCommit: Boolean;
    procedure SetTransactionIsolation(Level: TZTransactIsolationLevel);
    procedure Commit;
    procedure Rollback;
    function PingServer: Integer;
    function GetURL: string;
  end;

  IZDriver = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B0B}']
    function GetName: string;
    function GetSupportedProtocols: TZProtocols;
    function AcceptsURL(Url: string): Boolean;
    function Connect(Url: string; User: string; Password: string): IZConnection;
  end;

  IZDriverManager = interface(IZInterface) ['{A9A54B29-9D0B-4C6A-8F54-6D6A3E8F1B0C}']
    function GetConnection(Url: string): IZConnection;
    function GetConnectionWithLogin(Url: string; User: string; Password: string): IZConnection;
    function GetDriverCount: Integer;
    function GetDriver(Index: Integer): IZDriver;
  end;
