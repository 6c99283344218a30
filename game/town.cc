// The town: its places plug in here.
