-- Version 17: playlists and template assignments per category, templates as
-- XML (the program writes each template's XML from its old slots), folders,
-- folder membership and attributes shared by all stations, the studio of a
-- log row, and auto-incremented keys that keep every id.
CREATE TABLE upgrade_stations AS SELECT * FROM stations;
DROP TABLE stations;
CREATE TABLE stations (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR NOT NULL
);
INSERT INTO stations (idx, name) SELECT idx, COALESCE(name, '') FROM upgrade_stations;
DROP TABLE upgrade_stations;

CREATE TABLE upgrade_folders AS SELECT * FROM folders;
DROP TABLE folders;
CREATE TABLE folders (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INT DEFAULT NULL,
  name VARCHAR DEFAULT NULL,
  description TEXT
);
INSERT INTO folders (idx, parent, name, description) SELECT idx, parent, name, description FROM upgrade_folders;
DROP TABLE upgrade_folders;

DELETE FROM folder_config WHERE folder IS NULL;
CREATE TABLE upgrade_folder_config AS SELECT * FROM folder_config;
DROP TABLE folder_config;
CREATE TABLE folder_config (
  folder INT NOT NULL REFERENCES folders,
  station INT REFERENCES stations,
  name VARCHAR NOT NULL,
  value VARCHAR,
  PRIMARY KEY (folder, station, name)
);
INSERT OR REPLACE INTO folder_config (folder, station, name, value)
  SELECT folder, station, name, value FROM upgrade_folder_config ORDER BY rowid;
DROP TABLE upgrade_folder_config;

CREATE TABLE upgrade_storages AS SELECT * FROM storages;
DROP TABLE storages;
CREATE TABLE storages (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR,
  description VARCHAR,
  defaultLocation VARCHAR,
  importfolder VARCHAR
);
INSERT INTO storages (idx, name, description, defaultLocation, importfolder)
  SELECT idx, name, description, defaultLocation, importfolder FROM upgrade_storages;
DROP TABLE upgrade_storages;

CREATE TABLE upgrade_items AS SELECT * FROM items;
DROP TABLE items;
CREATE TABLE items (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  externalid VARCHAR,
  title VARCHAR,
  artists VARCHAR,
  type VARCHAR,
  duration REAL,
  totalduration REAL DEFAULT NULL,
  fadeduration REAL,
  amplification REAL,
  pitch REAL,
  tempo REAL,
  comment TEXT,
  endtype VARCHAR,
  color VARCHAR,
  iconfilename VARCHAR,
  icondata TEXT,
  xmltype VARCHAR,
  xmldata TEXT,
  created TIMESTAMP
);
INSERT INTO items (idx, externalid, title, artists, type, duration, totalduration, fadeduration, amplification,
                   pitch, tempo, comment, endtype, color, iconfilename, icondata, xmltype, xmldata, created)
  SELECT idx, externalid, title, artists, type, duration, totalDuration, fadeduration, amplification,
         pitch, tempo, comment, endtype, color, iconfilename, icondata, xmltype, xmldata, created
  FROM upgrade_items;
DROP TABLE upgrade_items;
CREATE INDEX items_externalid ON items (externalid);

CREATE TABLE upgrade_item_folders AS SELECT * FROM item_folders;
DROP TABLE item_folders;
CREATE TABLE item_folders (
  item INT NOT NULL REFERENCES items,
  folder INT NOT NULL REFERENCES folders,
  PRIMARY KEY (item, folder)
);
INSERT OR IGNORE INTO item_folders (item, folder) SELECT item, folder FROM upgrade_item_folders;
DROP TABLE upgrade_item_folders;
CREATE INDEX item_folders_folder ON item_folders (folder);

CREATE TABLE upgrade_item_attributes AS SELECT DISTINCT item, name, value FROM item_attributes;
DROP TABLE item_attributes;
CREATE TABLE item_attributes (
  item INT NOT NULL REFERENCES items,
  name VARCHAR NOT NULL,
  value VARCHAR
);
INSERT INTO item_attributes (item, name, value) SELECT item, name, value FROM upgrade_item_attributes;
DROP TABLE upgrade_item_attributes;
CREATE INDEX item_attributes_itemname ON item_attributes (item, name);
CREATE INDEX item_attributes_namevalue ON item_attributes (name, value);

CREATE TABLE upgrade_playlist AS SELECT * FROM playlist;
DROP TABLE playlist;
CREATE TABLE playlist (
  station INT NOT NULL REFERENCES stations,
  category INT NOT NULL DEFAULT 0,
  slot DATETIME,
  pos INT,
  starttime DATETIME,
  item INT REFERENCES items,
  duration REAL DEFAULT NULL,
  xmltype VARCHAR DEFAULT NULL,
  xmldata TEXT DEFAULT NULL,
  timing VARCHAR DEFAULT NULL,
  fixtime TIME DEFAULT NULL,
  metadata VARCHAR DEFAULT NULL,
  PRIMARY KEY (station, category, slot, pos)
);
INSERT INTO playlist (station, category, slot, pos, item, duration, xmltype, xmldata)
  SELECT station, 0, slot, pos, item, duration, xmltype, xmldata FROM upgrade_playlist;
DROP TABLE upgrade_playlist;
CREATE INDEX playlist_stationitemslot ON playlist (station, item, slot);

CREATE TABLE playlist_categories (
  idx INT PRIMARY KEY,
  name VARCHAR,
  groupname VARCHAR,
  target_duration INT NOT NULL DEFAULT 3600
);

CREATE TABLE upgrade_templates AS SELECT * FROM templates;
DROP TABLE templates;
CREATE TABLE templates (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR,
  description VARCHAR,
  xmldata TEXT
);
INSERT INTO templates (idx, name, description) SELECT idx, name, description FROM upgrade_templates;
DROP TABLE upgrade_templates;
DROP TABLE templateitem_attributes;
DROP TABLE templateitems;

CREATE TABLE upgrade_template_assignment AS SELECT * FROM template_assignment;
DROP TABLE template_assignment;
CREATE TABLE template_assignment (
  station INT NOT NULL REFERENCES stations,
  category INT NOT NULL DEFAULT 0,
  weekday INT NOT NULL,
  hour INT NOT NULL,
  template INT NOT NULL REFERENCES templates,
  PRIMARY KEY (station, category, weekday, hour)
);
INSERT INTO template_assignment (station, category, weekday, hour, template)
  SELECT station, 0, weekday, hour, template FROM upgrade_template_assignment;
DROP TABLE upgrade_template_assignment;

ALTER TABLE playlistlog ADD studio VARCHAR;

DROP TABLE IF EXISTS artists;
DROP TABLE IF EXISTS sequences;
