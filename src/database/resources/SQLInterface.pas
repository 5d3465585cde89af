// The SQL database interface: a database connection that talks SQL hands its
// live connection to scripts.

type
  ISQLDatabase = interface(IDatabase) ['{A00E0AD8-02DF-4FB3-88B1-85250763B806}']
    function GetConnection: IZConnection;
  end;
