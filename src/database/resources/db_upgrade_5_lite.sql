-- Version 5: a folder setting may hold for every folder.
CREATE TABLE upgrade_folder_config AS SELECT * FROM folder_config;
DROP TABLE folder_config;
CREATE TABLE folder_config (
  folder INT REFERENCES folders,
  station INT NOT NULL REFERENCES stations,
  name VARCHAR NOT NULL,
  value VARCHAR
);
INSERT INTO folder_config (folder, station, name, value) SELECT folder, station, name, value FROM upgrade_folder_config;
DROP TABLE upgrade_folder_config;
