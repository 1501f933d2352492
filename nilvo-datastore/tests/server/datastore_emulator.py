"""The Datastore fake (datastore_server.py) as its emulator is reached: every
request must carry the emulator's administrator token "owner", and none
other. Run as a program it prints its port on the first line."""

import datastore_server

if __name__ == "__main__":
    datastore_server.main({"token": "owner"})
