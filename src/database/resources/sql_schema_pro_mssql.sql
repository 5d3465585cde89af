-- Music database, schema version 18, SQL Server.
CREATE TABLE config (
  name NVARCHAR(255) PRIMARY KEY,
  value NVARCHAR(4000)
);

CREATE TABLE stations (
  idx INT PRIMARY KEY IDENTITY,
  name NVARCHAR(255) NOT NULL
);

CREATE TABLE folders (
  idx INT PRIMARY KEY IDENTITY,
  parent INT DEFAULT NULL,
  name NVARCHAR(255) DEFAULT NULL,
  description TEXT
);

CREATE TABLE folder_config (
  folder INT NOT NULL REFERENCES folders,
  station INT REFERENCES stations,
  name NVARCHAR(255) NOT NULL,
  value NVARCHAR(4000),
  PRIMARY KEY (folder, station, name)
);

CREATE TABLE storages (
  idx INT PRIMARY KEY IDENTITY,
  name NVARCHAR(255),
  description NVARCHAR(4000),
  defaultLocation NVARCHAR(4000),
  importfolder NVARCHAR(4000)
);

CREATE TABLE items (
  idx INT PRIMARY KEY IDENTITY,
  externalid NVARCHAR(255),
  title NVARCHAR(255),
  artists NVARCHAR(4000),
  type NVARCHAR(32),
  duration REAL,
  totalduration REAL DEFAULT NULL,
  fadeduration REAL,
  amplification REAL,
  pitch REAL,
  tempo REAL,
  comment TEXT,
  endtype NVARCHAR(32),
  color CHAR(7),
  iconfilename NVARCHAR(255),
  icondata TEXT,
  xmltype NVARCHAR(32),
  xmldata TEXT,
  created DATETIME
);

CREATE TABLE item_artists (
  item INT NOT NULL REFERENCES items,
  pos INT,
  artist NVARCHAR(255) NOT NULL
);

CREATE TABLE item_folders (
  item INT NOT NULL REFERENCES items,
  folder INT NOT NULL REFERENCES folders,
  PRIMARY KEY (item, folder)
);

CREATE TABLE item_filenames (
  item INT PRIMARY KEY REFERENCES items,
  storage INT REFERENCES storages,
  filename NVARCHAR(4000)
);

CREATE TABLE item_attributes (
  item INT NOT NULL REFERENCES items,
  name NVARCHAR(255) NOT NULL,
  value NVARCHAR(4000)
);

CREATE TABLE item_cuemarkers (
  item INT NOT NULL REFERENCES items,
  type NVARCHAR(32) NOT NULL,
  value REAL NOT NULL,
  PRIMARY KEY (item, type)
);

CREATE TABLE item_cuedata (
  item INT NOT NULL REFERENCES items,
  class NVARCHAR(255) NOT NULL,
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
  xmltype NVARCHAR(255) DEFAULT NULL,
  xmldata TEXT DEFAULT NULL,
  timing NVARCHAR(32) DEFAULT NULL,
  fixtime TIME DEFAULT NULL,
  metadata TEXT DEFAULT NULL,
  PRIMARY KEY (station, category, slot, pos)
);

CREATE TABLE playlist_attributes (
  station INT NOT NULL REFERENCES stations,
  slot DATETIME NOT NULL,
  name NVARCHAR(255) NOT NULL,
  value NVARCHAR(4000),
  PRIMARY KEY (station, slot, name)
);

CREATE TABLE playlist_categories (
  idx INT PRIMARY KEY,
  name NVARCHAR(255),
  groupname NVARCHAR(255),
  target_duration INT NOT NULL DEFAULT 3600
);

CREATE TABLE templates (
  idx INT PRIMARY KEY IDENTITY,
  name NVARCHAR(255),
  description NVARCHAR(4000),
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
  starttime DATETIME NOT NULL,
  station INT REFERENCES stations,
  studio NVARCHAR(255),
  item INT NOT NULL REFERENCES items,
  uniqueid NVARCHAR(255),
  duration FLOAT,
  info NVARCHAR(4000)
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

INSERT INTO stations (name) VALUES('Default');
