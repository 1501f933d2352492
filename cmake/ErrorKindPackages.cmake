# Packages added here, one add_subdirectory per package, in link order.
# The libraries below the engine, then the sources whose readers exist, then
# the error kinds of the sources whose readers have not landed, then the opener.
add_subdirectory(gemsu)
add_subdirectory(pobrunsil)
add_subdirectory(kavritulo)
add_subdirectory(nilvo-xml)
add_subdirectory(nilvo-csv)
add_subdirectory(nilvo-cbor)
add_subdirectory(nilvo-html)
add_subdirectory(nilvo-relational)
add_subdirectory(nilvo-lines)
add_subdirectory(nilvo-fs)
add_subdirectory(nilvo-text-rtf)
add_subdirectory(nilvo-compose)
add_subdirectory(nilvo-errors)
add_subdirectory(nilvo-archive)
add_subdirectory(nilvo-xlsx)
add_subdirectory(nilvo-open)
