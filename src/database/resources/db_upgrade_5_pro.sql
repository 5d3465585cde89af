-- Version 5 changes nothing on the server.
SELECT 1;
