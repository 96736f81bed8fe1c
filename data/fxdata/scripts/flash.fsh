; Filled by the module that reads it; empty for now.
