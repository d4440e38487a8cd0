/*
 * Maps system metric ids to display keys, display names, value formats and shown text. A constexpr
 * table sorted by id, checked at compile time, is searched by binary search in system_metric_key,
 * and system_metric_name formats the key found through the string table. system_metric_format
 * folds two ranges of later per-cluster ids onto cluster 1's ids before a single switch picks the
 * format. shown_metric_text uses that format to blank frequency values that are zero and trims all
 * other text.
 */
#include "base/gadget/system_metric_catalogue.h"

#include <algorithm>
#include <iterator>

#include "base/string_table.h"
#include "base/string_util.h"

namespace gadget {
namespace {

// One table row: a metric id and the key handed to the string table. The table below lists ids in
// strictly ascending order with gaps. An id in a gap, such as 35, 50, 83 or 10002, has no key and
// no name. The cluster blocks in the table repeat 5 ids apart (46, 51, 56, 61) and 6 ids apart
// (93, 99, 105, 111), the strides that system_metric_format folds by.
struct CatalogueEntry {
  int32_t id;
  const char* key;
};

// Every id with a display key, in ascending id order.
constexpr CatalogueEntry kCatalogue[] = {
    // General facts; the cluster ids interleave: see cluster_metric_id.
    {1, base::text_key("sysinfo_platform")},
    {2, base::text_key("sysinfo_compiler")},
    {3, base::text_key("sysinfo_os")},
    {4, base::text_key("sysinfo_modelid")},
    {5, base::text_key("sysinfo_model")},
    {6, base::text_key("sysinfo_motherboard")},
    {7, base::text_key("sysinfo_processorid")},
    {8, base::text_key("sysinfo_processorbrand")},
    {9, base::text_key("sysinfo_processor")},
    {10, base::text_key("sysinfo_processorcodename")},
    {11, base::text_key("sysinfo_processorpackage")},
    {12, base::text_key("sysinfo_threads")},
    {13, base::text_key("sysinfo_cores")},
    {14, base::text_key("sysinfo_processors")},
    {15, base::text_key("sysinfo_processorfrequency")},
    {16, base::text_key("sysinfo_processorstockfrequency")},
    {17, base::text_key("sysinfo_processorl1i")},
    {18, base::text_key("sysinfo_processorl1icount")},
    {19, base::text_key("sysinfo_processorl1d")},
    {20, base::text_key("sysinfo_processorl1dcount")},
    {21, base::text_key("sysinfo_processorl2")},
    {22, base::text_key("sysinfo_processorl2count")},
    {23, base::text_key("sysinfo_processorl3")},
    {24, base::text_key("sysinfo_processorl3count")},
    {25, base::text_key("sysinfo_processorl4")},
    {26, base::text_key("sysinfo_processorl4count")},
    {27, base::text_key("sysinfo_busfrequency")},
    {28, base::text_key("sysinfo_busstockfrequency")},
    {29, base::text_key("sysinfo_memory_size")},
    {30, base::text_key("sysinfo_memory_type")},
    {31, base::text_key("sysinfo_bios")},
    {32, base::text_key("sysinfo_northbridge")},
    {33, base::text_key("sysinfo_southbridge")},
    {34, base::text_key("sysinfo_gpu1")},
    {38, base::text_key("sysinfo_chassis_manufacturer")},
    {39, base::text_key("sysinfo_chassis_type")},
    {40, base::text_key("sysinfo_power_mode")},
    {41, base::text_key("sysinfo_build")},
    {42, base::text_key("sysinfo_build_tags")},
    {43, base::text_key("sysinfo_secure")},
    {44, base::text_key("sysinfo_governor")},
    {45, base::text_key("sysinfo_cluster_count")},
    {46, base::text_key("sysinfo_cluster1_description")},
    {47, base::text_key("sysinfo_cluster1_cores")},
    {48, base::text_key("sysinfo_cluster1_minimum_frequency")},
    {49, base::text_key("sysinfo_cluster1_maximum_frequency")},
    {51, base::text_key("sysinfo_cluster2_description")},
    {52, base::text_key("sysinfo_cluster2_cores")},
    {53, base::text_key("sysinfo_cluster2_minimum_frequency")},
    {54, base::text_key("sysinfo_cluster2_maximum_frequency")},
    {56, base::text_key("sysinfo_cluster3_description")},
    {57, base::text_key("sysinfo_cluster3_cores")},
    {58, base::text_key("sysinfo_cluster3_minimum_frequency")},
    {59, base::text_key("sysinfo_cluster3_maximum_frequency")},
    {61, base::text_key("sysinfo_cluster4_description")},
    {62, base::text_key("sysinfo_cluster4_cores")},
    {63, base::text_key("sysinfo_cluster4_minimum_frequency")},
    {64, base::text_key("sysinfo_cluster4_maximum_frequency")},
    {66, base::text_key("sysinfo_cpu_minimum_multiplier")},
    {67, base::text_key("sysinfo_cpu_maximum_multiplier")},
    {68, base::text_key("sysinfo_cpu_minimum_frequency")},
    {69, base::text_key("sysinfo_cpu_maximum_frequency")},
    {70, base::text_key("sysinfo_power_plan")},
    {71, base::text_key("sysinfo_screen_width")},
    {72, base::text_key("sysinfo_screen_height")},
    {73, base::text_key("sysinfo_screen_scale")},
    {74, base::text_key("sysinfo_os_release_id")},
    {75, base::text_key("sysinfo_memory_clock_frequency")},
    {76, base::text_key("sysinfo_memory_number_of_channels")},
    {77, base::text_key("sysinfo_memory_cas_latency")},
    {78, base::text_key("sysinfo_memory_ras_to_cas_delay")},
    {79, base::text_key("sysinfo_memory_ras_precharge")},
    {80, base::text_key("sysinfo_memory_cycle_time")},
    {81, base::text_key("sysinfo_memory_bank_cycle_time")},
    {82, base::text_key("sysinfo_memory_command_rate")},
    {87, base::text_key("sysinfo_memory_transfer_rate")},
    {88, base::text_key("sysinfo_compiler_name")},
    {89, base::text_key("sysinfo_cpu_frequency_mhz")},
    {90, base::text_key("sysinfo_kernel")},
    {91, base::text_key("sysinfo_gpu_core_count")},
    {92, base::text_key("sysinfo_numa_nodes")},
    {93, base::text_key("sysinfo_cluster1_threads")},
    {94, base::text_key("sysinfo_cluster1_performance_level")},
    {95, base::text_key("sysinfo_cluster1_l1i_cache")},
    {96, base::text_key("sysinfo_cluster1_l1d_cache")},
    {97, base::text_key("sysinfo_cluster1_l2_cache")},
    {98, base::text_key("sysinfo_cluster1_l3_cache")},
    {99, base::text_key("sysinfo_cluster2_threads")},
    {100, base::text_key("sysinfo_cluster2_performance_level")},
    {101, base::text_key("sysinfo_cluster2_l1i_cache")},
    {102, base::text_key("sysinfo_cluster2_l1d_cache")},
    {103, base::text_key("sysinfo_cluster2_l2_cache")},
    {104, base::text_key("sysinfo_cluster2_l3_cache")},
    {105, base::text_key("sysinfo_cluster3_threads")},
    {106, base::text_key("sysinfo_cluster3_performance_level")},
    {107, base::text_key("sysinfo_cluster3_l1i_cache")},
    {108, base::text_key("sysinfo_cluster3_l1d_cache")},
    {109, base::text_key("sysinfo_cluster3_l2_cache")},
    {110, base::text_key("sysinfo_cluster3_l3_cache")},
    {111, base::text_key("sysinfo_cluster4_threads")},
    {112, base::text_key("sysinfo_cluster4_performance_level")},
    {113, base::text_key("sysinfo_cluster4_l1i_cache")},
    {114, base::text_key("sysinfo_cluster4_l1d_cache")},
    {115, base::text_key("sysinfo_cluster4_l2_cache")},
    {116, base::text_key("sysinfo_cluster4_l3_cache")},
    // Compute device.
    {1000, base::text_key("sysinfo_compute_device_name")},
    // OpenCL platform and device.
    {2000, base::text_key("sysinfo_opencl_platform_vendor")},
    {2001, base::text_key("sysinfo_opencl_platform_name")},
    {2002, base::text_key("sysinfo_opencl_platform_version")},
    {2003, base::text_key("sysinfo_opencl_platform_extensions")},
    {2004, base::text_key("sysinfo_opencl_device_vendor")},
    {2005, base::text_key("sysinfo_opencl_device_name")},
    {2006, base::text_key("sysinfo_opencl_device_version")},
    {2007, base::text_key("sysinfo_opencl_device_global_mem_cache_size")},
    {2008, base::text_key("sysinfo_opencl_device_global_mem_cache_type")},
    {2009, base::text_key("sysinfo_opencl_device_extensions")},
    {2010, base::text_key("sysinfo_opencl_device_global_mem_cacheline_size")},
    {2011, base::text_key("sysinfo_opencl_device_global_mem_size")},
    {2012, base::text_key("sysinfo_opencl_device_host_unified_memory")},
    {2013, base::text_key("sysinfo_opencl_device_image_support")},
    {2014, base::text_key("sysinfo_opencl_device_image2d_max_height")},
    {2015, base::text_key("sysinfo_opencl_device_image2d_max_width")},
    {2016, base::text_key("sysinfo_opencl_device_image_max_buffer_size")},
    {2017, base::text_key("sysinfo_opencl_device_local_mem_size")},
    {2018, base::text_key("sysinfo_opencl_device_local_mem_type")},
    {2019, base::text_key("sysinfo_opencl_device_max_clock_frequency")},
    {2020, base::text_key("sysinfo_opencl_device_max_compute_units")},
    {2021, base::text_key("sysinfo_opencl_device_max_mem_alloc_size")},
    {2022, base::text_key("sysinfo_opencl_device_max_samplers")},
    {2023, base::text_key("sysinfo_opencl_device_max_work_group_size")},
    {2024, base::text_key("sysinfo_opencl_device_max_work_item_dimensions")},
    {2025, base::text_key("sysinfo_opencl_device_native_vector_width_char")},
    {2026, base::text_key("sysinfo_opencl_device_native_vector_width_short")},
    {2027, base::text_key("sysinfo_opencl_device_native_vector_width_int")},
    {2028, base::text_key("sysinfo_opencl_device_native_vector_width_long")},
    {2029, base::text_key("sysinfo_opencl_device_native_vector_width_float")},
    {2030, base::text_key("sysinfo_opencl_device_native_vector_width_double")},
    {2031, base::text_key("sysinfo_opencl_device_native_vector_width_half")},
    {2032, base::text_key("sysinfo_opencl_device_preferred_vector_width_char")},
    {2033, base::text_key("sysinfo_opencl_device_preferred_vector_width_short")},
    {2034, base::text_key("sysinfo_opencl_device_preferred_vector_width_int")},
    {2035, base::text_key("sysinfo_opencl_device_preferred_vector_width_long")},
    {2036, base::text_key("sysinfo_opencl_device_preferred_vector_width_float")},
    {2037, base::text_key("sysinfo_opencl_device_preferred_vector_width_double")},
    {2038, base::text_key("sysinfo_opencl_device_preferred_vector_width_half")},
    {2039, base::text_key("sysinfo_opencl_device_board_name_amd")},
    {2040, base::text_key("sysinfo_opencl_device_type")},
    {2041, base::text_key("sysinfo_opencl_device_driver_version")},
    {2042, base::text_key("sysinfo_opencl_device_image_formats_read_only")},
    {2043, base::text_key("sysinfo_opencl_device_image_formats_write_only")},
    {2044, base::text_key("sysinfo_opencl_device_image_formats_read_write")},
    // CUDA device.
    {3000, base::text_key("sysinfo_cuda_device_name")},
    {3001, base::text_key("sysinfo_cuda_device_total_memory")},
    {3002, base::text_key("sysinfo_cuda_device_max_threads_per_block")},
    {3003, base::text_key("sysinfo_cuda_device_max_block_dim_x")},
    {3004, base::text_key("sysinfo_cuda_device_max_block_dim_y")},
    {3005, base::text_key("sysinfo_cuda_device_max_block_dim_z")},
    {3006, base::text_key("sysinfo_cuda_device_max_grid_dim_x")},
    {3007, base::text_key("sysinfo_cuda_device_max_grid_dim_y")},
    {3008, base::text_key("sysinfo_cuda_device_max_grid_dim_z")},
    {3009, base::text_key("sysinfo_cuda_device_max_shared_memory_per_block")},
    {3010, base::text_key("sysinfo_cuda_device_total_constant_memory")},
    {3011, base::text_key("sysinfo_cuda_device_warp_size")},
    {3012, base::text_key("sysinfo_cuda_device_max_pitch")},
    {3013, base::text_key("sysinfo_cuda_device_max_registers_per_block")},
    {3014, base::text_key("sysinfo_cuda_device_clock_rate")},
    {3015, base::text_key("sysinfo_cuda_device_texture_alignment")},
    {3016, base::text_key("sysinfo_cuda_device_multiprocessor_count")},
    {3017, base::text_key("sysinfo_cuda_device_kernel_exec_timeout")},
    {3018, base::text_key("sysinfo_cuda_device_integrated")},
    {3019, base::text_key("sysinfo_cuda_device_can_map_host_memory")},
    {3020, base::text_key("sysinfo_cuda_device_compute_mode")},
    {3021, base::text_key("sysinfo_cuda_device_maximum_texture1d_width")},
    {3022, base::text_key("sysinfo_cuda_device_maximum_texture2d_width")},
    {3023, base::text_key("sysinfo_cuda_device_maximum_texture2d_height")},
    {3024, base::text_key("sysinfo_cuda_device_maximum_texture3d_width")},
    {3025, base::text_key("sysinfo_cuda_device_maximum_texture3d_height")},
    {3026, base::text_key("sysinfo_cuda_device_maximum_texture3d_depth")},
    {3027, base::text_key("sysinfo_cuda_device_maximum_texture2d_layered_width")},
    {3028, base::text_key("sysinfo_cuda_device_maximum_texture2d_layered_height")},
    {3029, base::text_key("sysinfo_cuda_device_maximum_texture2d_layered_layers")},
    {3030, base::text_key("sysinfo_cuda_device_surface_alignment")},
    {3031, base::text_key("sysinfo_cuda_device_concurrent_kernels")},
    {3032, base::text_key("sysinfo_cuda_device_ecc_enabled")},
    {3033, base::text_key("sysinfo_cuda_device_pci_bus_id")},
    {3034, base::text_key("sysinfo_cuda_device_pci_device_id")},
    {3035, base::text_key("sysinfo_cuda_device_tcc_driver")},
    {3036, base::text_key("sysinfo_cuda_device_memory_clock_rate")},
    {3037, base::text_key("sysinfo_cuda_device_global_memory_bus_width")},
    {3038, base::text_key("sysinfo_cuda_device_l2_cache_size")},
    {3039, base::text_key("sysinfo_cuda_device_max_threads_per_multiprocessor")},
    {3040, base::text_key("sysinfo_cuda_device_async_engine_count")},
    {3041, base::text_key("sysinfo_cuda_device_unified_addressing")},
    {3042, base::text_key("sysinfo_cuda_device_maximum_texture1d_layered_width")},
    {3043, base::text_key("sysinfo_cuda_device_maximum_texture1d_layered_layers")},
    {3044, base::text_key("sysinfo_cuda_device_maximum_texture2d_gather_width")},
    {3045, base::text_key("sysinfo_cuda_device_maximum_texture2d_gather_height")},
    {3046, base::text_key("sysinfo_cuda_device_maximum_texture3d_width_alternate")},
    {3047, base::text_key("sysinfo_cuda_device_maximum_texture3d_height_alternate")},
    {3048, base::text_key("sysinfo_cuda_device_maximum_texture3d_depth_alternate")},
    {3049, base::text_key("sysinfo_cuda_device_pci_domain_id")},
    {3050, base::text_key("sysinfo_cuda_device_texture_pitch_alignment")},
    {3051, base::text_key("sysinfo_cuda_device_maximum_texturecubemap_width")},
    {3052, base::text_key("sysinfo_cuda_device_maximum_texturecubemap_layered_width")},
    {3053, base::text_key("sysinfo_cuda_device_maximum_texturecubemap_layered_layers")},
    {3054, base::text_key("sysinfo_cuda_device_maximum_surface1d_width")},
    {3055, base::text_key("sysinfo_cuda_device_maximum_surface2d_width")},
    {3056, base::text_key("sysinfo_cuda_device_maximum_surface2d_height")},
    {3057, base::text_key("sysinfo_cuda_device_maximum_surface3d_width")},
    {3058, base::text_key("sysinfo_cuda_device_maximum_surface3d_height")},
    {3059, base::text_key("sysinfo_cuda_device_maximum_surface3d_depth")},
    {3060, base::text_key("sysinfo_cuda_device_maximum_surface1d_layered_width")},
    {3061, base::text_key("sysinfo_cuda_device_maximum_surface1d_layered_layers")},
    {3062, base::text_key("sysinfo_cuda_device_maximum_surface2d_layered_width")},
    {3063, base::text_key("sysinfo_cuda_device_maximum_surface2d_layered_height")},
    {3064, base::text_key("sysinfo_cuda_device_maximum_surface2d_layered_layers")},
    {3065, base::text_key("sysinfo_cuda_device_maximum_surfacecubemap_width")},
    {3066, base::text_key("sysinfo_cuda_device_maximum_surfacecubemap_layered_width")},
    {3067, base::text_key("sysinfo_cuda_device_maximum_surfacecubemap_layered_layers")},
    {3068, base::text_key("sysinfo_cuda_device_maximum_texture1d_linear_width")},
    {3069, base::text_key("sysinfo_cuda_device_maximum_texture2d_linear_width")},
    {3070, base::text_key("sysinfo_cuda_device_maximum_texture2d_linear_height")},
    {3071, base::text_key("sysinfo_cuda_device_maximum_texture2d_linear_pitch")},
    {3072, base::text_key("sysinfo_cuda_device_maximum_texture2d_mipmapped_width")},
    {3073, base::text_key("sysinfo_cuda_device_maximum_texture2d_mipmapped_height")},
    {3074, base::text_key("sysinfo_cuda_device_compute_capability_major")},
    {3075, base::text_key("sysinfo_cuda_device_compute_capability_minor")},
    {3076, base::text_key("sysinfo_cuda_device_maximum_texture1d_mipmapped_width")},
    {3077, base::text_key("sysinfo_cuda_device_stream_priorities_supported")},
    {3078, base::text_key("sysinfo_cuda_device_global_l1_cache_supported")},
    {3079, base::text_key("sysinfo_cuda_device_local_l1_cache_supported")},
    {3080, base::text_key("sysinfo_cuda_device_max_shared_memory_per_multiprocessor")},
    {3081, base::text_key("sysinfo_cuda_device_max_registers_per_multiprocessor")},
    {3082, base::text_key("sysinfo_cuda_device_managed_memory")},
    {3083, base::text_key("sysinfo_cuda_device_multi_gpu_board")},
    {3084, base::text_key("sysinfo_cuda_device_multi_gpu_board_group_id")},
    {3085, base::text_key("sysinfo_cuda_device_driver_version")},
    // Metal device.
    {4000, base::text_key("sysinfo_metal_device_name")},
    {4001, base::text_key("sysinfo_metal_device_max_threads_per_threadgroup_width")},
    {4002, base::text_key("sysinfo_metal_device_max_threads_per_threadgroup_height")},
    {4003, base::text_key("sysinfo_metal_device_max_threads_per_threadgroup_depth")},
    {4004, base::text_key("sysinfo_metal_device_headless")},
    {4005, base::text_key("sysinfo_metal_device_low_power")},
    {4006, base::text_key("sysinfo_metal_device_depth24stencil8_format_supported")},
    {4007, base::text_key("sysinfo_metal_device_gpu_cores")},
    {4008, base::text_key("sysinfo_metal_device_maximum_transfer_rate")},
    {4009, base::text_key("sysinfo_metal_device_recommended_maximum_wss")},
    {4010, base::text_key("sysinfo_metal_device_removable")},
    {4011, base::text_key("sysinfo_metal_device_unified_memory")},
    // Vulkan device.
    {5000, base::text_key("sysinfo_vulkan_device_name")},
    {5001, base::text_key("sysinfo_vulkan_device_vendor")},
    {5002, base::text_key("sysinfo_vulkan_api_version")},
    {5003, base::text_key("sysinfo_vulkan_device_version")},
    {5004, base::text_key("sysinfo_vulkan_max_compute_work_group_x")},
    {5005, base::text_key("sysinfo_vulkan_max_compute_work_group_y")},
    {5006, base::text_key("sysinfo_vulkan_max_compute_work_group_z")},
    {5007, base::text_key("sysinfo_vulkan_max_compute_work_group_size_x")},
    {5008, base::text_key("sysinfo_vulkan_max_compute_work_group_size_y")},
    {5009, base::text_key("sysinfo_vulkan_max_compute_work_group_size_z")},
    {5010, base::text_key("sysinfo_vulkan_max_image_dimension_1d")},
    {5011, base::text_key("sysinfo_vulkan_max_image_dimension_2d")},
    {5012, base::text_key("sysinfo_vulkan_max_image_dimension_3d")},
    {5013, base::text_key("sysinfo_vulkan_max_uniform_buffer_range")},
    {5014, base::text_key("sysinfo_vulkan_max_storage_buffer_range")},
    {5015, base::text_key("sysinfo_vulkan_staging_buffer_required")},
    {5016, base::text_key("sysinfo_vulkan_supported_image_format_dst")},
    {5017, base::text_key("sysinfo_vulkan_supported_image_format_src")},
    {5018, base::text_key("sysinfo_vulkan_driver_version_string")},
    // Inference framework, backend and device; NNAPI devices 1 to 6, four ids each.
    {10000, base::text_key("sysinfo_inference_framework")},
    {10001, base::text_key("sysinfo_inference_backend")},
    {10003, base::text_key("sysinfo_nnapi_device1_name")},
    {10004, base::text_key("sysinfo_nnapi_device1_version")},
    {10005, base::text_key("sysinfo_nnapi_device1_feature_level")},
    {10006, base::text_key("sysinfo_nnapi_device1_type")},
    {10007, base::text_key("sysinfo_nnapi_device2_name")},
    {10008, base::text_key("sysinfo_nnapi_device2_version")},
    {10009, base::text_key("sysinfo_nnapi_device2_feature_level")},
    {10010, base::text_key("sysinfo_nnapi_device2_type")},
    {10011, base::text_key("sysinfo_nnapi_device3_name")},
    {10012, base::text_key("sysinfo_nnapi_device3_version")},
    {10013, base::text_key("sysinfo_nnapi_device3_feature_level")},
    {10014, base::text_key("sysinfo_nnapi_device3_type")},
    {10015, base::text_key("sysinfo_nnapi_device4_name")},
    {10016, base::text_key("sysinfo_nnapi_device4_version")},
    {10017, base::text_key("sysinfo_nnapi_device4_feature_level")},
    {10018, base::text_key("sysinfo_nnapi_device4_type")},
    {10019, base::text_key("sysinfo_nnapi_device5_name")},
    {10020, base::text_key("sysinfo_nnapi_device5_version")},
    {10021, base::text_key("sysinfo_nnapi_device5_feature_level")},
    {10022, base::text_key("sysinfo_nnapi_device5_type")},
    {10023, base::text_key("sysinfo_nnapi_device6_name")},
    {10024, base::text_key("sysinfo_nnapi_device6_version")},
    {10025, base::text_key("sysinfo_nnapi_device6_feature_level")},
    {10026, base::text_key("sysinfo_nnapi_device6_type")},
    {10028, base::text_key("sysinfo_inference_driver_version")},
};

// std::adjacent_find returns the first neighbouring pair with a.id >= b.id. Reaching the end
// therefore means the ids rise strictly, which excludes both out-of-order and repeated ids. It
// runs at compile time inside the static_assert.
constexpr bool ascending_ids() {
  return std::adjacent_find(std::begin(kCatalogue), std::end(kCatalogue),
                            [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.id >= b.id; }) ==
         std::end(kCatalogue);
}
// Fails the build on an unsorted or repeated id. lower_bound in system_metric_key gives wrong
// answers on an unsorted table. With a repeated id it would always stop at the first entry,
// leaving the second key unreachable.
static_assert(ascending_ids(), "the catalogue must be sorted by id, each id once");

}  // namespace

// Binary search: lower_bound finds the first entry whose id is not below the requested one.
// Example: id 36 lands on the entry for 38, whose id differs, so the result is null; id 5000 lands
// on its own entry and returns its key.
const char* system_metric_key(int32_t id) {
  const auto* entry = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), id,
                                       [](const CatalogueEntry& e, int32_t value) { return e.id < value; });
  // Null for ids above the last entry (10028), for ids below 1 (they land on entry 1 and differ),
  // and for ids in a gap.
  if (entry == std::end(kCatalogue) || entry->id != id) return nullptr;
  return entry->key;
}

// Looks up the key first, so a name exists exactly for the ids in the catalogue.
std::string system_metric_name(int32_t id) {
  const char* key = system_metric_key(id);
  // An unknown id returns an empty string without consulting the string table.
  if (!key) return {};
  // Formatting goes through StringTable::instance(), so the name depends on the table that
  // instance holds when this is called.
  return base::StringTable::instance().format(key);
}

// Returns nullopt for ids without a special format, including ids outside the catalogue. The
// switch lists only cluster 1's constants, and cluster 2 to 4 ids reach a case only through the
// folds below. Adding a field to a cluster block changes that block's spacing, so the table and
// the modulus must change together.
std::optional<MetricFormat> system_metric_format(int32_t id) {
  // The per-cluster ids as those of cluster 1.
  if (id > kMetricCluster1MaximumFrequency && id < kMetricCpuMinimumMultiplier) {
    // Ids after cluster 1's maximum frequency and before the CPU minimum multiplier repeat cluster
    // 1's block every 5 ids, counted from its description. Example: kMetricCluster1Description + 7
    // becomes kMetricCluster1Description + 2, the same position in the first block. The range
    // starts past cluster 1's own ids, so those pass unchanged.
    id = kMetricCluster1Description + (id - kMetricCluster1Description) % 5;
  } else if (id > kMetricCluster1L3Cache && id < kMetric117) {
    // The same fold for the second group of per-cluster ids, repeating every 6 ids from cluster
    // 1's thread count. Example: kMetricCluster1Threads + 13 becomes kMetricCluster1Threads + 1.
    // kMetric117 lies outside the range and keeps its own case below. Because of the else, at most
    // one fold applies.
    id = kMetricCluster1Threads + (id - kMetricCluster1Threads) % 6;
  }
  switch (id) {
    // Every case from here down to kMetricCluster1Threads returns the integer format. After
    // folding, kMetricCluster1Cores and kMetricCluster1Threads also stand for the matching ids of
    // the later clusters.
    case kMetricThreads:
    case kMetricCores:
    case kMetricProcessors:
    case kMetricL1iCacheCount:
    case kMetricL1dCacheCount:
    case kMetricL2CacheCount:
    case kMetricL3CacheCount:
    case kMetricL4CacheCount:
    case kMetricClusterCount:
    case kMetricCluster1Cores:
    case kMetricMemoryChannels:
    case kMetricMemoryCasLatency:
    case kMetricMemoryRasToCasDelay:
    case kMetricMemoryRasPrecharge:
    case kMetricMemoryCycleTime:
    case kMetricMemoryBankCycleTime:
    case kMetricMemoryCommandRate:
    case kMetricGpuCoreCount:
    case kMetricNumaNodes:
    case kMetricCluster1Threads:
      return kMetricFormatInteger;
    // The hertz ids, together with the megahertz ones below, are the frequencies whose zero value
    // shown_metric_text blanks.
    case kMetricProcessorFrequency:
    case kMetricProcessorStockFrequency:
    case kMetricBusFrequency:
    case kMetricBusStockFrequency:
    case kMetricCluster1MinimumFrequency:
    case kMetricCluster1MaximumFrequency:
      return kMetricFormatHertz;
    // Sizes share the byte format. The folded per-cluster cache ids have no case of their own and
    // fall through to nullopt, as do the folded description ids.
    case kMetricL1iCacheSize:
    case kMetricL1dCacheSize:
    case kMetricL2CacheSize:
    case kMetricL3CacheSize:
    case kMetricL4CacheSize:
    case kMetricMemorySize:
      return kMetricFormatBytes;
    case kMetricChassisType:
    case kMetricCluster1PerformanceLevel:
      return kMetricFormatHex;
    // Multipliers use the ratio format and are not frequencies, so a zero multiplier keeps its
    // text.
    case kMetricCpuMinimumMultiplier:
    case kMetricCpuMaximumMultiplier:
      return kMetricFormatRatio;
    // Megahertz ids count as frequencies in shown_metric_text, exactly like the hertz ids.
    case kMetricCpuMinimumFrequency:
    case kMetricCpuMaximumFrequency:
    case kMetricMemoryClockFrequency:
    case kMetricCpuFrequencyMhz:
      return kMetricFormatMegahertz;
    // The transfer rate has its own format, which is outside the frequency test in
    // shown_metric_text, so a zero rate keeps its text.
    case kMetricMemoryTransferRate:
      return kMetricFormatMegatransfers;
    // kMetric117 is the only id that maps to the boolean format.
    case kMetric117:
      return kMetricFormatBoolean;
    // Any id not listed, after folding, has no format.
    default:
      return std::nullopt;
  }
}

// Returns the text as base::trim leaves it; shown_metric_text uses this for every value it does
// not blank.
std::string shown_text(std::string_view text) { return base::trim(text); }

// Returns an empty string for a frequency-format id whose integer value is 0, and the trimmed text
// otherwise. The text itself is never parsed, so ivalue matters only in that zero case.
std::string shown_metric_text(int32_t id, std::string_view text, int64_t ivalue) {
  const std::optional<MetricFormat> format = system_metric_format(id);
  // Comparing the optional with a format is false for nullopt, so ids without a format never count
  // as frequencies. Through the folding in system_metric_format, the frequency ids of clusters 2
  // to 4 count as well.
  const bool frequency = format == kMetricFormatHertz || format == kMetricFormatMegahertz;
  // Example: a megahertz id with ivalue 0 and text " 0 MHz" gives "", while the same text with
  // ivalue 2400 gives "0 MHz". Other formats keep their text even when ivalue is 0.
  if (frequency && ivalue == 0) return {};
  return shown_text(text);
}

}  // namespace gadget
