-- Version 8: the joined artists are stored with the item.
ALTER TABLE items ADD artists VARCHAR;
UPDATE items SET artists = (SELECT artists FROM v_items WHERE v_items.idx = items.idx);
DROP VIEW v_items;
