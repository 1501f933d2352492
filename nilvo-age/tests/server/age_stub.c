/* A stand-in for the Apache AGE extension's library, for the tests only: a
   module that PostgreSQL accepts for LOAD 'age' and that does nothing. The
   catalogue and cypher() that the source talks to are age_catalog.sql. */
#include "postgres.h"
#include "fmgr.h"

PG_MODULE_MAGIC;
