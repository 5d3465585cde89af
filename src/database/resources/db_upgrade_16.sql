-- Version 16: the ID an item has in other systems.
ALTER TABLE items ADD externalid VARCHAR(255);
CREATE INDEX items_externalid ON items (externalid);
