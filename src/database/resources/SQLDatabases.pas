// The function of the SQL database script plug-in (TSQLDatabasesScriptPlugin):
// the SQL layer's one driver manager, through which scripts connect by URL.

function ZeosDriverManager: IZDriverManager;
