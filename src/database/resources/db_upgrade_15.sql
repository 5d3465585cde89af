-- Version 15: the playback settings of items, the import folder of storages.
ALTER TABLE items ADD fadeduration REAL;
ALTER TABLE items ADD endtype VARCHAR(32);
ALTER TABLE items ADD color VARCHAR(32);
ALTER TABLE items ADD iconfilename VARCHAR(4000);
ALTER TABLE items ADD icondata TEXT;
ALTER TABLE items ADD amplification REAL;
ALTER TABLE items ADD pitch REAL;
ALTER TABLE items ADD tempo REAL;
ALTER TABLE storages ADD importfolder VARCHAR(4000);
