-- Version 3: deleted items go for good, artists become text rows per item,
-- the tables get their lower-case names, templates start anew with slots of
-- their own, folders get settings and hours get templates.
DELETE FROM itemArtists WHERE item IN (SELECT idx FROM items WHERE deleted<>0);
DELETE FROM itemFilenames WHERE item IN (SELECT idx FROM items WHERE deleted<>0);
DELETE FROM itemFolders WHERE item IN (SELECT idx FROM items WHERE deleted<>0);
DELETE FROM attributes WHERE item IN (SELECT idx FROM items WHERE deleted<>0);
DELETE FROM items WHERE deleted<>0;
DELETE FROM itemArtists WHERE item NOT IN (SELECT idx FROM items) OR artist NOT IN (SELECT idx FROM artists);
DELETE FROM itemFilenames WHERE item NOT IN (SELECT idx FROM items);
DELETE FROM itemFolders WHERE item NOT IN (SELECT idx FROM items) OR folder NOT IN (SELECT idx FROM folders);
DELETE FROM attributes WHERE item NOT IN (SELECT idx FROM items);
DELETE FROM playlist WHERE item IS NOT NULL AND item NOT IN (SELECT idx FROM items);
DELETE FROM scratchpadItems WHERE item IS NOT NULL AND item NOT IN (SELECT idx FROM items);

DROP VIEW v_items;
DROP INDEX items_deleted;
CREATE TABLE upgrade_items AS SELECT * FROM items;
DROP TABLE items;
CREATE TABLE items (
  idx INTEGER PRIMARY KEY,
  title VARCHAR,
  duration REAL,
  xmltype VARCHAR,
  xmldata TEXT,
  created TIMESTAMP
);
INSERT INTO items (idx, title, duration, xmltype, xmldata, created)
  SELECT idx, title, duration, xmltype, xmldata, created FROM upgrade_items;
DROP TABLE upgrade_items;

CREATE TABLE item_artists (
  item INT NOT NULL REFERENCES items,
  pos INT,
  artist VARCHAR NOT NULL
);
INSERT INTO item_artists (item, pos, artist)
  SELECT itemArtists.item, ROW_NUMBER() OVER (PARTITION BY itemArtists.item ORDER BY itemArtists.rowid) - 1, artists.name
  FROM itemArtists JOIN artists ON artists.idx = itemArtists.artist WHERE artists.name IS NOT NULL;
DROP TABLE itemArtists;
DROP TABLE artists;
CREATE INDEX item_artists_item ON item_artists (item);
CREATE INDEX item_artists_artist ON item_artists (artist);

DELETE FROM templates;
ALTER TABLE templates ADD description VARCHAR;
CREATE TABLE templateitems (
  template INT NOT NULL REFERENCES templates,
  pos INT NOT NULL,
  folder INT,
  fixed INT DEFAULT 0,
  PRIMARY KEY (template, pos)
);

CREATE VIEW v_items AS
  SELECT items.idx AS idx, items.title AS title,
    (SELECT GROUP_CONCAT(artist, '/') FROM (SELECT artist FROM item_artists WHERE item_artists.item = items.idx ORDER BY pos)) AS artists
  FROM items;

CREATE TABLE item_filenames (
  item INT PRIMARY KEY REFERENCES items,
  storage INT REFERENCES storages,
  filename VARCHAR
);
INSERT INTO item_filenames (item, storage, filename) SELECT item, storage, filename FROM itemFilenames;
DROP TABLE itemFilenames;
CREATE INDEX item_filenames_storagefilename ON item_filenames (storage, filename);

CREATE TABLE item_folders (
  item INT NOT NULL REFERENCES items,
  station INT,
  folder INT NOT NULL REFERENCES folders,
  PRIMARY KEY (item, folder)
);
INSERT INTO item_folders (item, station, folder) SELECT item, station, folder FROM itemFolders;
DROP TABLE itemFolders;

CREATE TABLE item_attributes (
  item INT NOT NULL REFERENCES items,
  station INT,
  name VARCHAR NOT NULL,
  value VARCHAR
);
INSERT INTO item_attributes (item, station, name, value)
  SELECT item, station, name, value FROM attributes WHERE name IS NOT NULL;
DROP TABLE attributes;
CREATE INDEX item_attributes_item ON item_attributes (item);

DROP TABLE stationAttributes;

CREATE TABLE folder_config (
  folder INT NOT NULL REFERENCES folders,
  station INT NOT NULL REFERENCES stations,
  name VARCHAR NOT NULL,
  value VARCHAR
);

CREATE TABLE template_assignment (
  station INT NOT NULL REFERENCES stations,
  weekday INT NOT NULL,
  hour INT NOT NULL,
  template INT NOT NULL REFERENCES templates,
  PRIMARY KEY (station, weekday, hour)
);
