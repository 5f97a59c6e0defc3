# Writes the C++ source that holds a Thrift IDL's JSON description (thrift --gen json) as the
# text devserver::analytics_log::kSchemaJSON, for the stand-in's size walk.
# cmake -DINPUT=<description.json> -DOUTPUT=<source.cpp> -P EmbedSchema.cmake
file(READ ${INPUT} description)
file(WRITE ${OUTPUT}
    "// Generated from the analytics log IDL's JSON description; do not edit.\n"
    "namespace devserver::analytics_log {\n"
    "extern const char kSchemaJSON[];\n"
    "const char kSchemaJSON[] = R\"thrift_json(${description})thrift_json\";\n"
    "} // namespace devserver::analytics_log\n")
