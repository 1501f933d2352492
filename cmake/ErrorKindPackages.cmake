# Packages added here, one add_subdirectory per package, in link order.
