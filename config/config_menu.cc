// The configuration tool.
