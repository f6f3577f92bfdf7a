# The messages whose records live in marnox/protocol/features.hpp, each with its place in its
# list: the variant index, the order of the catalogue and of every table built from it.
marnox_messages(features
  CLIENT
    70 SetClusterFeatureConfig set_cluster_feature_config
  SERVER
    212 FeatureFlags feature_flags)
