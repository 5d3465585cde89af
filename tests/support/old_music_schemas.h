/*
 * Holds SQL texts that build small old databases and fill them with rows, including awkward ones,
 * for an upgrade to work on. The two schema texts create their tables without checking whether
 * they exist, so each belongs on an empty database and runs once. kVersion16Templates creates
 * nothing: it needs tables that already have the itemtype and optional columns and a
 * templateitem_attributes table, which neither schema text makes. Inside it the templates come
 * before the slots and assignments that refer to them. Expected results in tests depend on these
 * ids and rows, so changing one may mean changing the other.
 */
#pragma once

// Music databases of the oldest layouts the upgrade starts from, with a few
// rows in each table: version 1 on SQLite (the first layout there is) and
// version 4 on PostgreSQL (the first one a server database has). The texts
// run through SplitSQLScript: no ";" or "--" inside a literal or a body.

namespace korvandi::test {

// Ids have gaps on purpose of the data: stations 1 and 3, folders 1 and 5. No foreign keys are
// declared, so loose rows are possible: itemArtists names an item 99 that does not exist. Item 11
// is marked deleted yet still has an artist, a file, a folder, a mood and the middle playlist
// position. Artists have no position column; item 10 lists artist 2 before artist 1. Its mood is
// the same for both stations. The view gives one row per artist, so item 10 appears twice, and
// four rows come out in all.
inline constexpr const char* kSQLiteVersion1Schema = R"sql(
CREATE TABLE config (name VARCHAR, value VARCHAR);
INSERT INTO config VALUES ('dbid', '0123456789ABCDEF0123456789ABCDEF');
INSERT INTO config VALUES ('schemaversion', '1');
CREATE TABLE stations (idx INTEGER PRIMARY KEY, name VARCHAR NOT NULL);
INSERT INTO stations VALUES (1, 'Default');
INSERT INTO stations VALUES (3, 'Second');
CREATE TABLE folders (idx INTEGER PRIMARY KEY, station INT, parent INT DEFAULT NULL, name VARCHAR DEFAULT NULL,
                      description TEXT);
INSERT INTO folders VALUES (1, 1, NULL, 'Music', NULL);
INSERT INTO folders VALUES (5, 3, NULL, 'Jingles', 'short ones');
CREATE TABLE storages (idx INTEGER PRIMARY KEY, name VARCHAR, description VARCHAR, defaultLocation VARCHAR);
INSERT INTO storages VALUES (2, 'Archive', NULL, '/srv/archive');
CREATE TABLE items (idx INTEGER PRIMARY KEY, title VARCHAR, duration REAL, xmltype VARCHAR, xmldata TEXT,
                    created TIMESTAMP, deleted INT DEFAULT 0);
INSERT INTO items VALUES (10, 'First Song', 180.5, 'File', NULL, '2005-03-01 10:00:00', 0);
INSERT INTO items VALUES (11, 'Gone Song', 200, 'File', NULL, '2005-03-01 10:00:00', 1);
INSERT INTO items VALUES (12, 'Jingle', 5, 'File', NULL, '2005-03-02 10:00:00', 0);
CREATE TABLE artists (idx INTEGER PRIMARY KEY, name VARCHAR);
INSERT INTO artists VALUES (1, 'Anna');
INSERT INTO artists VALUES (2, 'Ben');
CREATE TABLE itemArtists (item INT, artist INT);
INSERT INTO itemArtists VALUES (10, 2);
INSERT INTO itemArtists VALUES (10, 1);
INSERT INTO itemArtists VALUES (11, 1);
INSERT INTO itemArtists VALUES (99, 1);
CREATE TABLE itemFilenames (item INT PRIMARY KEY, storage INT, filename VARCHAR);
INSERT INTO itemFilenames VALUES (10, 2, 'first.mp3');
INSERT INTO itemFilenames VALUES (11, 2, 'gone.mp3');
INSERT INTO itemFilenames VALUES (12, 2, 'jingle.wav');
CREATE TABLE itemFolders (item INT, station INT, folder INT, PRIMARY KEY (item, folder));
INSERT INTO itemFolders VALUES (10, 1, 1);
INSERT INTO itemFolders VALUES (11, 1, 1);
INSERT INTO itemFolders VALUES (12, 3, 5);
CREATE TABLE attributes (item INT, station INT, name VARCHAR, value VARCHAR);
INSERT INTO attributes VALUES (10, 1, 'Mood', 'happy');
INSERT INTO attributes VALUES (10, 3, 'Mood', 'happy');
INSERT INTO attributes VALUES (11, 1, 'Mood', 'sad');
CREATE INDEX attributes_item ON attributes (item);
CREATE TABLE stationAttributes (station INT, name VARCHAR, value VARCHAR);
CREATE TABLE playlist (station INT, slot DATETIME, pos INT, item INT, PRIMARY KEY (station, slot, pos));
INSERT INTO playlist VALUES (1, '2005-03-05 10:00:00', 0, 10);
INSERT INTO playlist VALUES (1, '2005-03-05 10:00:00', 1, 11);
INSERT INTO playlist VALUES (1, '2005-03-05 10:00:00', 2, 12);
CREATE TABLE scratchpads (idx INTEGER PRIMARY KEY, name VARCHAR);
CREATE TABLE scratchpadItems (scratchpad INT, pos INT, item INT);
CREATE TABLE templates (idx INTEGER PRIMARY KEY, name VARCHAR);
INSERT INTO templates VALUES (1, 'Old style');
CREATE TABLE sequences (name VARCHAR, value INT);
CREATE VIEW v_items AS
  SELECT items.*, artists.name AS artist FROM items
  LEFT JOIN itemArtists ON itemArtists.item = items.idx LEFT JOIN artists ON artists.idx = itemArtists.artist;
)sql";

// The inserts leave out the SERIAL ids, so ids follow insert order: 'First Song' is item 1,
// 'Jingle' item 2. Later rows use these numbers, and foreign keys check them, so keep the order of
// tables and rows. Null cases are a folder_config row without a folder and an item_folders row
// without a station. Artists are names with a position here, and the artists table stays empty.
// The aggregate starts from null, takes 'Ben', then makes 'Ben/Anna' for item 1; item 2 has no
// artists and gets null. Function, aggregate and view build on each other in that order.
inline constexpr const char* kPostgresVersion4Schema = R"sql(
CREATE TABLE config (name VARCHAR, value VARCHAR);
INSERT INTO config VALUES ('dbid', '0123456789ABCDEF0123456789ABCDEF');
INSERT INTO config VALUES ('schemaversion', '4');
CREATE TABLE stations (idx SERIAL PRIMARY KEY, name VARCHAR NOT NULL);
INSERT INTO stations (name) VALUES ('Default');
INSERT INTO stations (name) VALUES ('Second');
CREATE TABLE folders (idx SERIAL PRIMARY KEY, station INT, parent INT DEFAULT NULL, name VARCHAR DEFAULT NULL,
                      description TEXT);
INSERT INTO folders (station, name) VALUES (1, 'Music');
INSERT INTO folders (station, name, description) VALUES (2, 'Jingles', 'short ones');
CREATE TABLE folder_config (folder INT REFERENCES folders, station INT NOT NULL REFERENCES stations,
                            name VARCHAR NOT NULL, value VARCHAR);
INSERT INTO folder_config VALUES (1, 1, 'Rotation', '3');
INSERT INTO folder_config VALUES (NULL, 1, 'Rotation', '2');
CREATE TABLE storages (idx SERIAL PRIMARY KEY, name VARCHAR, description VARCHAR, defaultLocation VARCHAR);
INSERT INTO storages (name, defaultLocation) VALUES ('Archive', '/srv/archive');
CREATE TABLE items (idx SERIAL PRIMARY KEY, title VARCHAR, duration REAL, xmltype VARCHAR, xmldata TEXT,
                    created TIMESTAMP);
INSERT INTO items (title, duration, xmltype) VALUES ('First Song', 180.5, 'File');
INSERT INTO items (title, duration, xmltype) VALUES ('Jingle', 5, 'File');
CREATE TABLE artists (idx SERIAL PRIMARY KEY, name VARCHAR);
CREATE TABLE sequences (name VARCHAR, value INT);
CREATE TABLE item_artists (item INT NOT NULL REFERENCES items, pos INT, artist VARCHAR NOT NULL);
INSERT INTO item_artists VALUES (1, 0, 'Ben');
INSERT INTO item_artists VALUES (1, 1, 'Anna');
CREATE INDEX item_artists_item ON item_artists (item);
CREATE INDEX item_artists_artist ON item_artists (artist);
CREATE TABLE item_folders (item INT NOT NULL REFERENCES items, station INT, folder INT NOT NULL REFERENCES folders,
                           PRIMARY KEY (item, folder));
INSERT INTO item_folders VALUES (1, 1, 1);
INSERT INTO item_folders VALUES (2, NULL, 2);
CREATE TABLE item_filenames (item INT PRIMARY KEY REFERENCES items, storage INT REFERENCES storages,
                             filename VARCHAR);
INSERT INTO item_filenames VALUES (1, 1, 'first.mp3');
CREATE TABLE item_attributes (item INT NOT NULL REFERENCES items, station INT, name VARCHAR NOT NULL,
                              value VARCHAR);
INSERT INTO item_attributes VALUES (1, 1, 'Mood', 'happy');
INSERT INTO item_attributes VALUES (1, 2, 'Mood', 'happy');
CREATE INDEX item_attributes_item ON item_attributes (item);
CREATE INDEX item_filenames_storagefilename ON item_filenames (storage, filename);
CREATE TABLE playlist (station INT NOT NULL REFERENCES stations, slot TIMESTAMP, pos INT, item INT REFERENCES items,
                       duration REAL, xmltype VARCHAR, xmldata TEXT, PRIMARY KEY (station, slot, pos));
INSERT INTO playlist VALUES (1, '2008-03-05 10:00:00', 0, 1, 180.5, NULL, NULL);
CREATE TABLE templates (idx SERIAL PRIMARY KEY, name VARCHAR, description VARCHAR);
CREATE TABLE templateitems (template INT NOT NULL REFERENCES templates, pos INT NOT NULL, folder INT,
                            fixed INT DEFAULT 0, PRIMARY KEY (template, pos));
CREATE TABLE template_assignment (station INT NOT NULL REFERENCES stations, weekday INT NOT NULL,
                                  hour INT NOT NULL, template INT NOT NULL REFERENCES templates,
                                  PRIMARY KEY (station, weekday, hour));
CREATE FUNCTION _group_concat(text, text) RETURNS text AS
  'SELECT CASE WHEN $2 IS NULL THEN $1 WHEN $1 IS NULL THEN $2 ELSE $1 || ''/'' || $2 END'
  IMMUTABLE LANGUAGE SQL;
CREATE AGGREGATE group_concat (BASETYPE = text, SFUNC = _group_concat, STYPE = text);
CREATE VIEW v_items AS
  SELECT items.idx AS idx, items.title AS title,
    (SELECT group_concat(artist) FROM (SELECT artist FROM item_artists WHERE item_artists.item = items.idx
     ORDER BY pos) AS a) AS artists
  FROM items;
)sql";

// Old template slots of a version-16 database (both back ends): template 1
// with three slots, template 2 without any.
inline constexpr const char* kVersion16Templates = R"sql(
INSERT INTO templates (idx, name, description) VALUES (1, 'Morning', 'Weekdays');
INSERT INTO templates (idx, name, description) VALUES (2, 'Empty', NULL);
INSERT INTO templateitems (template, pos, folder, fixed, itemtype, optional) VALUES (1, 0, 1, 1, 'Music', 0);
INSERT INTO templateitems (template, pos, folder, fixed, itemtype, optional) VALUES (1, 1, 5, 0, 'News', 1);
INSERT INTO templateitems (template, pos, folder, fixed, itemtype, optional) VALUES (1, 2, 0, 0, 'Nonsense', 0);
INSERT INTO templateitem_attributes VALUES (1, 0, 'Tempo', 'fast');
INSERT INTO templateitem_attributes VALUES (1, 0, 'Mood', '!~sad');
INSERT INTO template_assignment (station, weekday, hour, template) VALUES (1, 2, 7, 1);
)sql";

} // namespace korvandi::test
