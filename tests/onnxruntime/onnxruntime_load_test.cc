// The ONNX Runtime library that the build imports loads and serves the API
// version the inference code asks for.

#include <onnxruntime_c_api.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(OnnxRuntimeLoadTest, AnswersApiVersion22) {
  const OrtApiBase* api_base = OrtGetApiBase();
  ASSERT_NE(api_base, nullptr);
  const OrtApi* api = api_base->GetApi(22);
  ASSERT_NE(api, nullptr);

  // A real call through the table: an environment is created and released.
  OrtEnv* env = nullptr;
  OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "load-test", &env);
  ASSERT_EQ(status, nullptr) << api->GetErrorMessage(status);
  ASSERT_NE(env, nullptr);
  api->ReleaseEnv(env);

  EXPECT_STRNE(api_base->GetVersionString(), "");
}

TEST(OnnxRuntimeLoadTest, RefusesAnApiVersionFromTheFuture) {
  EXPECT_EQ(OrtGetApiBase()->GetApi(ORT_API_VERSION + 1000), nullptr);
}

}  // namespace
