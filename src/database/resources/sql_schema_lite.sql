-- Music database, schema version 18, SQLite.
CREATE TABLE config (
  name VARCHAR PRIMARY KEY,
  value VARCHAR
);

CREATE TABLE stations (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR NOT NULL
);

CREATE TABLE folders (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INT DEFAULT NULL,
  name VARCHAR DEFAULT NULL,
  description TEXT
);

CREATE TABLE folder_config (
  folder INT NOT NULL REFERENCES folders,
  station INT REFERENCES stations,
  name VARCHAR NOT NULL,
  value VARCHAR,
  PRIMARY KEY (folder, station, name)
);

CREATE TABLE storages (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR,
  description VARCHAR,
  defaultLocation VARCHAR,
  importfolder VARCHAR
);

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

CREATE TABLE item_artists (
  item INT NOT NULL REFERENCES items,
  pos INT,
  artist VARCHAR NOT NULL
);

CREATE TABLE item_folders (
  item INT NOT NULL REFERENCES items,
  folder INT NOT NULL REFERENCES folders,
  PRIMARY KEY (item, folder)
);

CREATE TABLE item_filenames (
  item INT PRIMARY KEY REFERENCES items,
  storage INT REFERENCES storages,
  filename VARCHAR
);

CREATE TABLE item_attributes (
  item INT NOT NULL REFERENCES items,
  name VARCHAR NOT NULL,
  value VARCHAR
);

CREATE TABLE item_cuemarkers (
  item INT NOT NULL REFERENCES items,
  type VARCHAR NOT NULL,
  value REAL NOT NULL,
  PRIMARY KEY (item, type)
);

CREATE TABLE item_cuedata (
  item INT NOT NULL REFERENCES items,
  class VARCHAR NOT NULL,
  xmldata TEXT NOT NULL
);

CREATE TABLE item_containercontent (
  item INT NOT NULL REFERENCES items,
  pos INT NOT NULL,
  subitem INT REFERENCES items,
  xmldata TEXT DEFAULT NULL,
  PRIMARY KEY (item, pos)
);

CREATE TABLE item_restrictions (
  item INT NOT NULL REFERENCES items,
  station INT NOT NULL REFERENCES stations,
  hours CHAR(168),
  PRIMARY KEY (item, station)
);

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

CREATE TABLE playlist_attributes (
  station INT NOT NULL REFERENCES stations,
  slot TIMESTAMP NOT NULL,
  name VARCHAR NOT NULL,
  value VARCHAR,
  PRIMARY KEY (station, slot, name)
);

CREATE TABLE playlist_categories (
  idx INT PRIMARY KEY,
  name VARCHAR,
  groupname VARCHAR,
  target_duration INT NOT NULL DEFAULT 3600
);

CREATE TABLE templates (
  idx INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR,
  description VARCHAR,
  xmldata TEXT
);

CREATE TABLE template_assignment (
  station INT NOT NULL REFERENCES stations,
  category INT NOT NULL DEFAULT 0,
  weekday INT NOT NULL,
  hour INT NOT NULL,
  template INT NOT NULL REFERENCES templates,
  PRIMARY KEY (station, category, weekday, hour)
);

CREATE TABLE playlistlog (
  starttime TIMESTAMP NOT NULL,
  station INT REFERENCES stations,
  studio VARCHAR,
  item INT NOT NULL REFERENCES items,
  uniqueid VARCHAR,
  duration FLOAT,
  info VARCHAR
);

CREATE INDEX items_externalid ON items (externalid);
CREATE INDEX item_artists_item ON item_artists (item);
CREATE INDEX item_artists_artist ON item_artists (artist);
CREATE INDEX item_folders_folder ON item_folders (folder);
CREATE INDEX item_attributes_itemname ON item_attributes (item, name);
CREATE INDEX item_attributes_namevalue ON item_attributes (name, value);
CREATE INDEX item_filenames_storagefilename ON item_filenames (storage, filename);
CREATE INDEX item_containercontent_subitem ON item_containercontent (subitem);
CREATE INDEX playlist_stationitemslot ON playlist (station, item, slot);
CREATE INDEX playlistlog_station ON playlistlog (station);
CREATE INDEX playlistlog_item ON playlistlog (item);

INSERT INTO stations (name) VALUES('Default');
