// The maths module's objects; its operations join here.
