-- Version 8: the joined artists are stored with the item; the aggregate that
-- joined them goes.
ALTER TABLE items ADD artists VARCHAR;
UPDATE items SET artists = (SELECT artists FROM v_items WHERE v_items.idx = items.idx);
DROP VIEW v_items;
DROP AGGREGATE group_concat(text);
DROP FUNCTION _group_concat(text, text);
