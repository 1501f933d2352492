-- The graph g of the database social, for the end-to-end tests: people who
-- know each other and the city they live in.
SELECT ag_catalog.stub_graph('g', 1);
SELECT ag_catalog.stub_label('g', 'Person', 'v');
SELECT ag_catalog.stub_label('g', 'City', 'v');
SELECT ag_catalog.stub_label('g', 'KNOWS', 'e');
SELECT ag_catalog.stub_label('g', 'LIVES_IN', 'e');
INSERT INTO ag_catalog.stub_vertex VALUES
  ('g', 844424930131969, 'Person', '{"name": "Ann", "age": 31, "address": {"city": "Oslo", "zip": [1, 2]}}'),
  ('g', 844424930131970, 'Person', '{"name": "Bob", "age": 38, "nick": null}'),
  ('g', 844424930131971, 'Person', '{"name": "Cy"}'),
  ('g', 1125899906842625, 'City', '{"name": "Oslo"}');
INSERT INTO ag_catalog.stub_edge VALUES
  ('g', 1407374883553281, 'KNOWS', 844424930131969, 844424930131970, '{"since": 2019}'),
  ('g', 1407374883553282, 'KNOWS', 844424930131969, 844424930131971, '{"since": 2021}'),
  ('g', 1688849860263937, 'LIVES_IN', 844424930131969, 1125899906842625, '{}');
