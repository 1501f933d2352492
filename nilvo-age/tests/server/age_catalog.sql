-- A stand-in for the catalogue and the cypher() function of the Apache AGE
-- extension, for the tests only, after AGE's published documentation: the
-- schema ag_catalog with ag_graph and ag_label, the type agtype (here a
-- domain over text) and ag_catalog.cypher(graph, statement), which answers
-- the five statement shapes the source sends from plain tables the tests
-- seed. Vertices and edges come back in agtype's text form, "::vertex" and
-- "::edge" after the object. Every literal inside is an escape string, so the
-- stand-in reads the same under either standard_conforming_strings setting.

CREATE SCHEMA ag_catalog;
CREATE DOMAIN ag_catalog.agtype AS text;
CREATE TABLE ag_catalog.ag_graph (graphid oid PRIMARY KEY, name name UNIQUE NOT NULL);
CREATE TABLE ag_catalog.ag_label (name name NOT NULL, graph oid NOT NULL, kind "char" NOT NULL);

-- The graphs' contents; properties as json, which keeps members in their order.
CREATE TABLE ag_catalog.stub_vertex (graph name, id bigint, label name, properties json);
CREATE TABLE ag_catalog.stub_edge (graph name, id bigint, label name, start_id bigint, end_id bigint, properties json);
-- A statement LIKE one of these patterns fails; every graph name received is kept.
CREATE TABLE ag_catalog.stub_fail (pattern text);
CREATE TABLE ag_catalog.stub_seen (graph text);

-- A graph with AGE's two own labels; its vertex and edge labels added by ag_catalog.stub_label.
CREATE FUNCTION ag_catalog.stub_graph(graph_name name, id oid) RETURNS void LANGUAGE sql AS $$
  INSERT INTO ag_catalog.ag_graph VALUES (id, graph_name);
  INSERT INTO ag_catalog.ag_label VALUES (E'_ag_label_vertex', id, E'v'), (E'_ag_label_edge', id, E'e');
$$;
CREATE FUNCTION ag_catalog.stub_label(graph_name name, label name, kind "char") RETURNS void LANGUAGE sql AS $$
  INSERT INTO ag_catalog.ag_label SELECT label, graphid, kind FROM ag_catalog.ag_graph WHERE name = graph_name;
$$;

CREATE FUNCTION ag_catalog.stub_vertex_text(v ag_catalog.stub_vertex) RETURNS ag_catalog.agtype
LANGUAGE sql IMMUTABLE AS $$
  SELECT format(E'{"id": %s, "label": %s, "properties": %s}::vertex', v.id, to_json(v.label::text),
                coalesce(v.properties::text, E'{}'))::ag_catalog.agtype;
$$;
CREATE FUNCTION ag_catalog.stub_edge_text(e ag_catalog.stub_edge) RETURNS ag_catalog.agtype
LANGUAGE sql IMMUTABLE AS $$
  SELECT format(E'{"id": %s, "label": %s, "end_id": %s, "start_id": %s, "properties": %s}::edge', e.id,
                to_json(e.label::text), e.end_id, e.start_id, coalesce(e.properties::text, E'{}'))::ag_catalog.agtype;
$$;

-- A name between backticks, "``" inside it one backtick.
CREATE FUNCTION ag_catalog.stub_name(quoted text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT replace(quoted, E'``', E'`');
$$;
-- A Cypher literal: '…' with \x meaning x, or a number as written.
CREATE FUNCTION ag_catalog.stub_literal(written text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN left(written, 1) = E'\''
              THEN regexp_replace(substr(written, 2, length(written) - 2), E'\\\\(.)', E'\\1', E'g')
              ELSE written END;
$$;

CREATE FUNCTION ag_catalog.cypher(graph name, query text) RETURNS SETOF record LANGUAGE plpgsql AS $$
DECLARE
  ident CONSTANT text := E'`((?:[^`]|``)*)`';
  m text[];
  key text[];
  keys text[] := E'{}';
  order_by text := E'';
BEGIN
  INSERT INTO ag_catalog.stub_seen VALUES (graph);
  IF EXISTS (SELECT 1 FROM ag_catalog.stub_fail f WHERE query LIKE f.pattern) THEN
    RAISE EXCEPTION E'stand-in told to fail';
  END IF;

  m := regexp_match(query, E'^MATCH \\(m:' || ident || E'\\) RETURN m ORDER BY (.*)$');
  IF m IS NOT NULL THEN
    FOR key IN SELECT regexp_matches(m[2], E'm\\.' || ident, E'g') LOOP
      order_by := order_by || format(E'v.properties->>%L, ', ag_catalog.stub_name(key[1]));
    END LOOP;
    RETURN QUERY EXECUTE format(E'SELECT ag_catalog.stub_vertex_text(v) FROM ag_catalog.stub_vertex v' ||
                                E' WHERE v.graph = $1 AND v.label = $2 ORDER BY coalesce(%s v.id::text) COLLATE "C", v.id',
                                order_by)
      USING graph, ag_catalog.stub_name(m[1]);
    RETURN;
  END IF;

  m := regexp_match(query, E'^MATCH \\(m:' || ident || E'\\) RETURN count\\(m\\)$');
  IF m IS NOT NULL THEN
    RETURN QUERY SELECT count(*)::text::ag_catalog.agtype FROM ag_catalog.stub_vertex v
      WHERE v.graph = cypher.graph AND v.label = ag_catalog.stub_name(m[1]);
    RETURN;
  END IF;

  m := regexp_match(query, E'^MATCH \\(m:' || ident || E'\\) WHERE (?:m\\.' || ident || E'|(id)\\(m\\)) = (.*) RETURN m LIMIT 1$');
  IF m IS NOT NULL THEN
    RETURN QUERY SELECT ag_catalog.stub_vertex_text(v) FROM ag_catalog.stub_vertex v
      WHERE v.graph = cypher.graph AND v.label = ag_catalog.stub_name(m[1])
        AND CASE WHEN m[3] IS NOT NULL THEN v.id::text = ag_catalog.stub_literal(m[4])
                 ELSE v.properties->>ag_catalog.stub_name(m[2]) = ag_catalog.stub_literal(m[4]) END
      ORDER BY v.id LIMIT 1;
    RETURN;
  END IF;

  m := regexp_match(query, E'^MATCH \\(n\\)(-\\[r\\]->|<-\\[r\\]-)\\(m\\) WHERE id\\(n\\) = (-?[0-9]+) RETURN r, m ORDER BY id\\(r\\)$');
  IF m IS NOT NULL THEN
    RETURN QUERY SELECT ag_catalog.stub_edge_text(e), ag_catalog.stub_vertex_text(v)
      FROM ag_catalog.stub_edge e JOIN ag_catalog.stub_vertex v
        ON v.graph = e.graph AND v.id = CASE WHEN m[1] = E'-[r]->' THEN e.end_id ELSE e.start_id END
      WHERE e.graph = cypher.graph
        AND CASE WHEN m[1] = E'-[r]->' THEN e.start_id ELSE e.end_id END = m[2]::bigint
      ORDER BY e.id;
    RETURN;
  END IF;

  RAISE EXCEPTION E'stand-in: a statement it does not know: %', query;
END;
$$;
